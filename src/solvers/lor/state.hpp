// Line over-relaxation's working state: the rows' pivots, and the layout of
// the sweeps in flight (lor/lor/pipeline.hpp), rebuilt by every LOR call
// before its first sweep on meshes it serves.
#pragma once

#include <cstdint>

#include "model/storage.hpp"

namespace core2d {

// kLorLanes sweeps at once, each on its own band of kLorBand rows (at
// NMESH = 100).
inline constexpr int kLorLanes = 8;
inline constexpr int kLorBand = (kUpper - 1 + kLorLanes - 1) / kLorLanes;
inline constexpr int kLorPlane = kLorBand * (kUpper - 1) * kLorLanes;  // one value per node and lane

// Where the sweeps in flight of the current LOR call stand; set up by
// lor_pipeline_start.
struct LorPipeline {
  int N = 0, G = 0;
  double OMEGA = 0;
  std::int64_t cycles = 0;  // cycles run since the start of the call
  bool short_pack = false;  // the pack holds no CW, CS: one coupling per face (lor/pipeline.cpp)
  alignas(64) double acc[kLorLanes]{};           // ERRMAX so far of the sweep in each lane
  alignas(64) std::int64_t active[kLorLanes]{};  // all ones: lane holds a sweep
  std::int64_t rows[(kLorBand + 1) * kLorLanes]{};  // all ones: band row r of lane m is <= N
};

struct LorState {
  NodeArray LR, LALEF;  // reciprocal pivots and ALEF of every row
  // The hold (Workspace::hold) whose coefficients the pack's coefficient
  // fields and pivots hold.
  std::uint64_t coefficients_in = 0;
  alignas(64) double LZ[(kLorBand + 2) * (kUpper + 1) * kLorLanes];  // the flux, band by band
  alignas(64) double LPACK[8 * kLorPlane];          // per node: coefficients, source, pivots (8 or 6 fields)
  alignas(64) double LHIST[kLorLanes * kLorPlane];  // values replaced in the last cycles
  alignas(64) double LBET[kUpper * kLorLanes];      // forward-sweep values of one step
  LorPipeline LPIPE{};
};

}  // namespace core2d
