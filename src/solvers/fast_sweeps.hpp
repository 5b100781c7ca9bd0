// The sweeps of the inner solvers, arranged for speed.  Every node gets the
// very value, bit for bit, that the node-by-node sweeps of plain_sweeps.hpp
// give it: each node's update is the same sequence of double operations in the
// same grouping, and it sees the same neighbour values.  What changes is only
// which nodes are computed together and what is formed once per call:
//   - the source term (DELTA^2*SOURCE)/KEFF, fixed within a call (w.T);
//   - JACOBI (jacobi/fast.cpp): nodes are independent across a row and go
//     several at a time, and two sweeps go in one pass over the rows, the
//     second a row behind
//     the first; the sum of squares only feeds the estimate returned at the
//     end of the call, so each sweep keeps its node changes and the caller
//     sums the last two sweeps' changes in sweep order when the call ends;
//   - GSEID, SOR: a node needs only its west and south neighbours of this
//     sweep, so every row is swept at once as a skewed wavefront, each row
//     one column behind the row below it, and on eight lanes two sweeps run
//     one step apart (wavefront/wavefront.cpp; two-lane vectors sweep the rows in
//     groups of twenty, wavefront/groups.cpp);
//   - LOR (lor/fast.cpp, lor/pipeline.cpp): the pivots and ALEF of every row
//     depend only on the coefficients, so they are formed once per call; a
//     sweep runs only the right-hand side
//     recurrence and the back substitution.  Meshes of more than kLorLanes
//     rows run several sweeps at once (lor/pipeline.hpp); the row-by-row
//     sweep here serves the smaller ones.
// ERRMAX is a maximum and does not depend on the order in which the changes
// are taken; a not-a-number change never raises it.  Every node formula is
// one of kernels.hpp.
//
// The working arrays live in a Workspace (workspace.hpp), which also holds the
// vector width: w.lanes = 8, 4 or 2.
//
// Order of use within one inner call, after the start-up (N = mesh_side(s) in
// 0..100: an NMESH of 0 or less sweeps no node):
//   prepare_source, then for GSEID/SOR prepare_wavefront, for LOR
//   prepare_lines; then any number of sweeps (for GSEID/SOR followed by
//   finish_wavefront).  The coefficients, SOURCE and KEFF must not change in
//   between.
#pragma once

#include "model/storage.hpp"
#include "solvers/workspace.hpp"

namespace core2d::fast {

// w.T = (DELTA2*SOURCE)/KEFF on the interior nodes, and w.one_coupling.
void prepare_source(const Storage& s, Workspace& w, double DELTA2);

// Point Jacobi, sweep k (from 1) of a call: the new flux from the frozen old
// one, as the plain loop's PHI from OLDPHI, then OLDPHI = PHI.  Returns
// ERRMAX; the change of every interior node is kept (jacobi_changes).  When
// PHI and OLDPHI hold the same ring, the sweeps alternate between them
// instead of copying (odd sweeps write PHI, even ones OLDPHI), and sweep k+1
// runs in the same pass as sweep k, one row behind it: the call for sweep k
// returns sweep k's ERRMAX and the call for sweep k+1 does no work.  Sweep k+1
// is then done ahead of the caller, in the array sweep k-1 left, and
// jacobi_finish, which brings PHI and OLDPHI up to date after any sweep,
// drops it; more sweeps may follow a finish.
double jacobi_sweep(Storage& s, Workspace& w, std::int32_t k);
void jacobi_finish(Storage& s, Workspace& w);
// The node changes of sweep k, for the last two sweeps returned.
const NodeArray& jacobi_changes(const Workspace& w, std::int32_t k);
// SUMSQ of a Jacobi sweep from its changes: the sum of d*d, J outer and I
// inner.
double sum_of_squares(const NodeArray& d, int N);

// Gauss-Seidel and point over-relaxation.  prepare_wavefront lays PHI,
// OLDPHI, the coefficients and w.T out in the order of the wavefront (w.wave.WZ,
// w.wave.WZO, w.wave.WPACK); the sweeps work there, and finish_wavefront brings PHI and
// OLDPHI up to date with the sweeps returned so far (a sweep computed ahead
// is set aside, and returned by the next call); more sweeps may follow it.
// PHI and OLDPHI must not be touched in between.
void prepare_wavefront(const Storage& s, Workspace& w);
double gseid_sweep(Storage& s, Workspace& w);
double sor_sweep(Storage& s, Workspace& w);
void finish_wavefront(Storage& s, const Workspace& w);

// One GSEID or SOR call in the inner frame: the source term and the wavefront
// layout are made before the first sweep, and PHI and OLDPHI are brought back
// when the call ends, however it ends.  `sweep` is gseid_sweep or sor_sweep.
template <class Frame>
void wavefront_call(Storage& s, Workspace& w, double DELTA2, double (*sweep)(Storage&, Workspace&),
                    Frame&& frame) {
  bool laid_out = false;
  struct Finish {
    Storage& s;
    const Workspace& w;
    const bool& laid_out;
    ~Finish() {
      if (laid_out) finish_wavefront(s, w);
    }
  } finish{s, w, laid_out};
  frame([&] {
    if (!laid_out) {
      prepare_source(s, w, DELTA2);
      prepare_wavefront(s, w);
      laid_out = true;
    }
    return sweep(s, w);
  });
}

// Line over-relaxation.  Leaves s.A to s.BET as the plain sweep leaves them
// (the last row's line system and solve).
void prepare_lines(const Storage& s, Workspace& w);
double lor_sweep(Storage& s, Workspace& w);

}  // namespace core2d::fast
