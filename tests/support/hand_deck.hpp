// Shared storage filled the way the deck head leaves it, for tests that call
// the model, solver and outer routines directly.
#pragma once

#include <cstdint>
#include <memory>

#include "model/setup.hpp"

namespace core2d::testing {

using Head = ModelHead;

// Storage is about 1 MB: always on the heap.
inline std::unique_ptr<Storage> storage_with(const Head& h) {
  auto s = std::make_unique<Storage>();
  set_up_head(h, *s);
  return s;
}

}  // namespace core2d::testing
