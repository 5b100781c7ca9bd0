// Point Jacobi's working state across the sweeps of one call
// (jacobi/fast.cpp).
#pragma once

#include <cstdint>

#include "model/storage.hpp"

namespace core2d {

struct JacobiState {
  // The node changes of sweep k in DSQ[k % 3] (fast::jacobi_changes): the
  // last two sweeps returned and the one done ahead of them.
  NodeArray DSQ[3];
  // The sweeps alternate between PHI and OLDPHI (`alternate`, when both
  // arrays hold the same ring): the first sweep of a call reads OLDPHI and
  // writes PHI, the next reads PHI (`read_phi`) and writes OLDPHI, and so on,
  // until jacobi_finish puts the newest flux in both.  Sweeps go in pairs:
  // sweep `ahead` (0 for none) is done already, with ERRMAX `ahead_errmax`,
  // in the array the last sweep returned read.
  bool alternate = false;
  bool read_phi = false;
  std::int32_t ahead = 0;
  double ahead_errmax = 0.0;
};

}  // namespace core2d
