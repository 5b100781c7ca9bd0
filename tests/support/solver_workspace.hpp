// The working storage of the fast sweeps for a test, and the two vector widths.
//
// A workspace takes its vector width from the processor.  Setting
// CORE2D_TEST_VECTORS=2 in the environment of the test binary makes every
// workspace made here use the two-lane sweeps instead, so that the whole suite
// can be run on the path of a processor without AVX.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "solvers/workspace.hpp"

namespace core2d::testing {

inline std::unique_ptr<Workspace> test_workspace() {
  auto w = std::make_unique<Workspace>();
  const char* vectors = std::getenv("CORE2D_TEST_VECTORS");
  if (vectors != nullptr && std::strcmp(vectors, "2") == 0) w->wide = false;
  return w;
}

// Runs `body(w)` with the four-lane sweeps where the processor has them, then
// with the two-lane sweeps, each on a fresh workspace.
template <class Body>
void on_both_widths(Body body) {
  for (bool wide : {true, false}) {
    auto w = test_workspace();
    w->wide = w->wide && wide;
    SCOPED_TRACE(w->wide ? "four-lane vectors" : "two-lane vectors");
    body(*w);
  }
}

}  // namespace core2d::testing
