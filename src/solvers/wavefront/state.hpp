// The wavefront layout of Gauss-Seidel and SOR (wavefront/wavefront.cpp): the
// flux, the old flux and, per node, the coefficients and the source term in
// the skewed order of the wavefront sweep, with kWaveSweeps sweeps in flight.
#pragma once

#include <cstdint>

namespace core2d {

// Sweeps computed at once on the short wavefront layout.
inline constexpr int kWaveSweeps = 2;
static_assert(kWaveSweeps >= 2, "a batch is one sweep and those computed ahead of it");

struct WavefrontState {
  static constexpr int kWaveSize = 21112;  // a 100 x 100 mesh: 203 steps of 104 lanes
  alignas(64) double WZ[kWaveSize];
  alignas(64) double WZO[kWaveSize];
  alignas(64) double WPACK[6 * kWaveSize];
  // The flux after each sweep of a batch but the last, as the next sweep
  // replaces it: what the call leaves when it ends inside a batch.
  alignas(64) double WHIST[(kWaveSweeps - 1) * kWaveSize];
  double WERR[kWaveSweeps]{};  // ERRMAX of each sweep of the batch
  int ahead = 0;               // sweeps of the batch not yet handed out
  int cleared = -1;            // the layout whose unused entries hold zeros (wavefront.cpp)
  bool brief = false;          // the call's layout is the short one (wavefront.cpp)
  // The hold (Workspace::hold) whose coefficients the layout's coefficient
  // fields hold, until the layout is cleared.
  std::uint64_t coefficients_in = 0;
  // Two lanes, in groups of rows (wavefront/groups.cpp): per step, a bit for
  // each lane that meets an interior node.
  static constexpr int kWaveSteps = 544;
  std::uint64_t WSTEP[kWaveSteps];
};

}  // namespace core2d
