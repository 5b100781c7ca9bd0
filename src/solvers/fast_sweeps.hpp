// The sweeps of the inner solvers, arranged for speed.  Every node gets the
// very value, bit for bit, that the node-by-node sweeps of plain_sweeps.hpp
// give it: each node's update is the same sequence of double operations in the
// same grouping, and it sees the same neighbour values.  What changes is only
// which nodes are computed together and what is formed once per call:
//   - the source term (DELTA^2*SOURCE)/KEFF, fixed within a call (s.T);
//   - JACOBI: nodes are independent across a row and go several at a time;
//     the sum of squares only feeds the estimate returned at the end of the
//     call, so each sweep keeps its node changes and the caller sums the last
//     two sweeps' changes in sweep order when the call ends;
//   - GSEID, SOR: a node needs only its west and south neighbours of this
//     sweep, so a band of rows is swept as a skewed wavefront, row r of the
//     band one column behind row r-1, several rows at a time;
//   - LOR: the pivots and ALEF of every row depend only on the coefficients,
//     so they are formed once per call; a sweep runs only the right-hand side
//     recurrence and the back substitution.
// ERRMAX is a maximum and does not depend on the order in which the changes
// are taken; a not-a-number change never raises it.
//
// Order of use within one inner call, after the start-up (N = NMESH in 0..100):
//   prepare_source, then for GSEID/SOR prepare_wavefront, for LOR
//   prepare_lines; then any number of sweeps.  The coefficients, SOURCE, KEFF
//   and OMEGA must not change in between.
#pragma once

#include "driver/storage.hpp"

namespace core2d::fast {

// s.T = (DELTA2*SOURCE)/KEFF on the interior nodes.
void prepare_source(Storage& s, double DELTA2);

// Point Jacobi: PHI from the frozen OLDPHI, then OLDPHI = PHI.  The change d of
// every interior node is stored in `d`; returns ERRMAX.
double jacobi_sweep(Storage& s, NodeArray& d);
// SUMSQ of a Jacobi sweep: the sum of d*d, J outer and I inner.
double sum_of_squares(const NodeArray& d, int N);

// Gauss-Seidel and point over-relaxation (OMEGA read by prepare_wavefront).
void prepare_wavefront(Storage& s);
double gseid_sweep(Storage& s);
double sor_sweep(Storage& s);

// Line over-relaxation.  Leaves s.A to s.BET as the plain sweep leaves them
// (the last row's line system and solve).
void prepare_lines(Storage& s);
double lor_sweep(Storage& s);

}  // namespace core2d::fast
