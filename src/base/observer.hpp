// A front end's view of a run while it goes on.  The inner iteration frame and
// the power iteration call these hooks; the default ones do nothing.  A hook
// may throw to end the run at once: the exception passes through the run to
// the front end, with every channel flushed on the way.  (To end a run from
// another thread, set its cancel token instead: base/cancel.hpp.)
#pragma once

#include <chrono>
#include <cstdint>

namespace core2d {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // After every sweep of an inner solve that has not converged: outer
  // iteration IEXT, sweep ITIN, the sweep's largest change ERRMAX.
  virtual void inner_sweep(std::int32_t /*IEXT*/, std::int32_t /*ITIN*/, double /*ERRMAX*/) {}
  // The same about ten times a second at most, for progress displays and
  // polls that cost more than a sweep (a look at another thread's request).
  virtual void inner_progress(std::int32_t /*IEXT*/, std::int32_t /*ITIN*/, double /*ERRMAX*/) {}
  // At the end of an inner solve: its sweeps, whether it reached the cap, and
  // the largest change of its last sweep.
  virtual void inner_done(std::int32_t /*IEXT*/, std::int32_t /*sweeps*/, bool /*capped*/, double /*ERRMAX*/) {}
  // After each outer iteration, with the new KEFF.
  virtual void outer_done(std::int32_t /*IEXT*/, double /*KEFF*/) {}
};

// Paces the progress calls: true about every `period`, the steady clock read
// only every 16th call, so that a sweep of a small mesh (a tenth of a
// microsecond) is not slowed by the clock.
class ProgressPace {
 public:
  static constexpr std::chrono::milliseconds kPeriod{100};

  bool due() {
    if ((++calls_ & 15u) != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ = now + kPeriod;
    return true;
  }

 private:
  std::uint32_t calls_ = 0;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + kPeriod;
};

}  // namespace core2d
