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

namespace core2d::fast {

inline constexpr int kLorLanes = Storage::kLorLanes;

// Where the pipeline keeps its working arrays (sizes in storage.hpp).
struct LorArrays {
  double* Z;     // flux: band row r = 0..G+1, column i = 0..N+1, lane m
  double* pack;  // per node of band row r = 1..G, column 1..N: 8 fields x K lanes
  double* hist;  // K planes of replaced flux values, one per cycle, round robin
  double* bet;   // BET of the current step, column 1..N x K lanes
};
LorArrays lor_arrays(Storage& s);

struct LorPipeline {
  LorArrays a{};
  int N = 0, G = 0;
  double OMEGA = 0;
  std::int64_t cycles = 0;  // cycles run since the start of the call
  bool laid_out = false;
  alignas(64) double acc[kLorLanes]{};       // ERRMAX so far of the sweep in each lane
  alignas(64) std::int64_t active[kLorLanes]{};  // all ones: lane holds a sweep
  std::int64_t rows[(Storage::kLorBand + 1) * kLorLanes]{};  // all ones: band row r of lane m is <= N
};

// Meshes with at least two rows per band run pipelined; smaller ones run the
// sweep row by row (fast_sweeps.hpp).
bool lor_pipelined(int N);

// Lays out PHI, the coefficients, s.T and the rows' pivots (prepare_source
// must have run).
void lor_pipeline_start(Storage& s, LorPipeline& p);
// ERRMAX of the next sweep; the first call runs K cycles, later calls one.
double lor_pipeline_sweep(LorPipeline& p);
// PHI, OLDPHI and s.A..s.BET as the sweeps returned so far leave them.
void lor_pipeline_finish(Storage& s, LorPipeline& p);

// One LOR call in the inner frame: the layout is made before the first sweep
// and the state of the sweeps returned is put back when the call ends, however
// it ends.
template <class Frame>
void lor_pipeline_call(Storage& s, double DELTA2, Frame&& frame) {
  LorPipeline p;
  struct Finish {
    Storage& s;
    LorPipeline& p;
    ~Finish() {
      if (p.laid_out) lor_pipeline_finish(s, p);
    }
  } finish{s, p};
  frame([&] {
    if (!p.laid_out) {
      prepare_source(s, DELTA2);
      lor_pipeline_start(s, p);
    }
    return lor_pipeline_sweep(p);
  });
}

}  // namespace core2d::fast
