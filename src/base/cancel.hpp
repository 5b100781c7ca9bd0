// A cancel token: a front end sets it from any thread, and the run ends at
// the next sweep of an inner solve (or the next outer iteration) with a
// RunStop of kind Cancelled, every record written so far kept.
#pragma once

#include <atomic>

namespace core2d {

class CancelToken {
 public:
  void cancel() noexcept { set_.store(true, std::memory_order_relaxed); }
  void reset() noexcept { set_.store(false, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return set_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> set_{false};
};

}  // namespace core2d
