// The shared storage of a run: every node array at its fixed extent and the
// scalars of the deck, created once, zero at start, passed by reference.
//
// Node arrays are stored with I (west to east) varying fastest, so entry
// (I, J) is ARRAY[J][I].  PHI and OLDPHI span 0..101 in both directions (the
// nodes with an index 0 or NMESH+1 form the ring held at zero flux); the other
// node arrays are used from 1 to 101 and their row and column 0 stay unused.
#pragma once

#include <cstdint>

namespace core2d {

inline constexpr int kUpper = 101;       // upper bound of every node subscript
inline constexpr int kStride = kUpper + 1;

using NodeArray = double[kStride][kStride];
using LineVector = double[kStride];  // indexed 1..101

struct Storage {
  // Deck head (cm, 1/cm, dimensionless).
  double SIDE = 0, RCORE = 0, RREFL = 0;
  std::int32_t NMESH = 0, METHOD = 0;
  double OMEGA = 0;
  double DIFCOR = 0, SIGCOR = 0, ANICOR = 0;
  double DIFREF = 0, SIGREF = 0;
  std::int32_t NSPEC = 0;

  // Derived right after the deck's first value record.
  double DELTA = 0, HSIDE = 0, HDELTA = 0, PI = 0;

  std::int32_t IVIDEO = 0;  // console copies only when it equals 1
  double KEFF = 0;
  double SUMSOU = 0;        // total of SOURCE over the mesh

  // Node arrays.
  NodeArray PHI{}, OLDPHI{};
  NodeArray DIFF{}, SIGMA{}, ANISIF{}, SOURCE{}, CLASS{};
  NodeArray CE{}, CW{}, CN{}, CS{}, CO{};

  // Line vectors of the line over-relaxation and its tridiagonal solve.
  LineVector A{}, B{}, C{}, D{}, V{}, ALEF{}, BET{};

  // Working storage of the fast sweeps (solvers/fast_sweeps.hpp), rebuilt by
  // every inner solver call before its first sweep; no other code reads it.
  NodeArray T{};          // the source term (DELTA^2*SOURCE)/KEFF of the call
  NodeArray DSQ[2]{};     // JACOBI: the node changes of the last two sweeps
  NodeArray LR{}, LALEF{};  // LOR: reciprocal pivots and ALEF of every row
  // GSEID, SOR: the flux, the old flux and, per node, the six coefficients and
  // a mask, in the skewed order of the wavefront sweep (fast_sweeps.cpp).
  static constexpr int kWaveSize = 17408;
  alignas(64) double WZ[kWaveSize]{};
  alignas(64) double WZO[kWaveSize]{};
  alignas(64) double WPACK[7 * kWaveSize]{};

  // ---- Working storage of the pipelined line over-relaxation
  // (solvers/lor_pipeline.cpp), rebuilt by every LOR call before its first
  // sweep; no other code reads it.  kLorLanes sweeps are in flight at once,
  // each on its own band of kLorBand rows (at NMESH = 100).
  static constexpr int kLorLanes = 8;
  static constexpr int kLorBand = (kUpper - 1 + kLorLanes - 1) / kLorLanes;
  static constexpr int kLorPlane = kLorBand * (kUpper - 1) * kLorLanes;  // one value per node and lane
  alignas(64) double LZ[(kLorBand + 2) * (kUpper + 1) * kLorLanes]{};  // the flux, band by band
  alignas(64) double LPACK[8 * kLorPlane]{};         // per node: coefficients, source, pivots
  alignas(64) double LHIST[kLorLanes * kLorPlane]{};  // values replaced in the last cycles
  alignas(64) double LBET[kUpper * kLorLanes]{};      // forward-sweep values of one step
};

}  // namespace core2d
