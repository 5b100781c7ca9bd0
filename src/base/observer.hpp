// A front end's view of a run while it goes on.  The inner iteration frame and
// the power iteration call these hooks; the default ones do nothing.  A hook
// may throw to end the run at once (a user's interrupt): the exception passes
// through the run to the front end, with every channel flushed on the way.
#pragma once

#include <cstdint>

namespace core2d {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // After every sweep of an inner solve that has not converged: outer
  // iteration IEXT, sweep ITIN, the sweep's largest change ERRMAX.
  virtual void inner_sweep(std::int32_t /*IEXT*/, std::int32_t /*ITIN*/, double /*ERRMAX*/) {}
  // At the end of an inner solve: its sweeps, and whether it reached the cap.
  virtual void inner_done(std::int32_t /*IEXT*/, std::int32_t /*sweeps*/, bool /*capped*/) {}
  // After each outer iteration, with the new KEFF.
  virtual void outer_done(std::int32_t /*IEXT*/, double /*KEFF*/) {}
};

}  // namespace core2d
