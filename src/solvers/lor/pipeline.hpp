// Line over-relaxation with several sweeps in flight.
//
// Within one sweep the rows go strictly south to north, and each row's
// tridiagonal solve is a chain of dependent operations (the forward
// elimination up the row, the back substitution down it).  Row J of sweep k+1
// needs only row J-1 of sweep k+1 and rows J and J+1 of sweep k, so sweep k+1
// can work on row J while sweep k is further north.  Here K = kLorLanes
// sweeps run at once, one per lane of the vectors: the rows are cut into K
// bands of G rows (G = ceil(N/K), rows beyond N pad the last band), and at
// step r of a cycle lane m solves row m*G + r.  When a sweep leaves the top of
// band m it enters band m+1 in the next cycle, so at cycle c lane m holds
// sweep c - m, and a sweep is complete after K cycles.  Every row sees the
// very neighbour values, and gets the very bits, of the sweep row by row.
//
// The sweeps after the one the caller last asked for are speculative: when
// the call ends after sweep k, lor_pipeline_finish puts PHI, OLDPHI and the
// line vectors back to what k sweeps row by row leave, from the values the
// later sweeps replaced (kept for K cycles).
#pragma once

#include <cstdint>

#include "model/storage.hpp"
#include "solvers/fast_sweeps.hpp"
#include "solvers/workspace.hpp"

namespace core2d::fast {

// Where the pipeline keeps its working arrays (w.lor.LZ, w.lor.LPACK, w.lor.LHIST, w.lor.LBET).
struct LorArrays {
  double* Z;     // flux: band row r = 0..G+1, column i = 0..N+1, lane m
  double* pack;  // per node of band row r = 1..G, column 1..N: 8 fields x K lanes, or 6 (lor/pipeline.cpp)
  double* hist;  // K planes of replaced flux values, one per cycle, round robin
  double* bet;   // BET of the current step, column 1..N x K lanes
};
LorArrays lor_arrays(Workspace& w);

// Meshes with at least two rows per band run pipelined; smaller ones run the
// sweep row by row (fast_sweeps.hpp).
bool lor_pipelined(int N);

// Lays out PHI, the coefficients, w.T and the rows' pivots in w, and sets up
// w.lor.LPIPE (prepare_source must have run).
void lor_pipeline_start(const Storage& s, Workspace& w);
// ERRMAX of the next sweep; the first call runs K cycles, later calls one.
// The sweeps run on vectors of w.lanes lanes.
double lor_pipeline_sweep(Workspace& w);
// PHI, OLDPHI and s.A..s.BET as the sweeps returned so far leave them.  The
// pipeline is left as it is, so more sweeps may follow.
void lor_pipeline_finish(Storage& s, const Workspace& w);

// One LOR call on either sweep, as the solver and the method table run it:
// lor_start once before the first sweep (the source term, then the pipeline's
// layout or, on meshes too small for it, the rows' pivots), lor_next for each
// sweep, and lor_finish to bring PHI, OLDPHI and the line vectors up to date
// after any sweep.
void lor_start(const Storage& s, Workspace& w, double DELTA2);
double lor_next(Storage& s, Workspace& w);
void lor_finish(Storage& s, const Workspace& w);

// One LOR call in the inner frame: the layout is made before the first sweep
// and the state of the sweeps returned is put back when the call ends, however
// it ends.
template <class Frame>
void lor_call(Storage& s, Workspace& w, double DELTA2, Frame&& frame) {
  bool started = false;
  struct Finish {
    Storage& s;
    const Workspace& w;
    const bool& started;
    ~Finish() {
      if (started) lor_finish(s, w);
    }
  } finish{s, w, started};
  frame([&] {
    if (!started) {
      lor_start(s, w, DELTA2);
      started = true;
    }
    return lor_next(s, w);
  });
}

}  // namespace core2d::fast
