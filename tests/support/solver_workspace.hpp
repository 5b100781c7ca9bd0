// The working storage of the fast sweeps for a test, and the vector widths.
//
// A workspace takes its vector width from the processor.  CORE2D_TEST_VECTORS
// in the environment of the test binary changes it for every workspace made
// here, so that the whole suite can be run on the path of another processor:
// 2 gives the two-lane sweeps (a processor without AVX), 4 at most four lanes
// (a processor without AVX-512), and 8 the eight-lane sweeps as generic
// vectors rather than AVX-512 code, which any processor runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "solvers/workspace.hpp"

namespace core2d::testing {

inline const char* test_vectors() {
  const char* vectors = std::getenv("CORE2D_TEST_VECTORS");
  return vectors != nullptr ? vectors : "";
}

// The widest vectors CORE2D_TEST_VECTORS allows.
inline int lanes_allowed() {
  const std::string v = test_vectors();
  return v == "2" ? 2 : v == "4" ? 4 : 8;
}

// A workspace leaves its arrays as the heap gives them (workspace.hpp).  The
// tests make theirs over a block filled with kWorkspaceFill, as a block used
// before might hold: every double of the arrays reads 1.38e306, finite, so an
// entry read before the call writes it shows in a node's value or in ERRMAX
// rather than hiding as a not-a-number that ERRMAX passes over.
inline constexpr unsigned char kWorkspaceFill = 0x7F;

inline std::unique_ptr<Workspace> test_workspace() {
  void* block = Workspace::operator new(sizeof(Workspace));
  std::memset(block, kWorkspaceFill, sizeof(Workspace));
  std::unique_ptr<Workspace> w(::new (block) Workspace);
  const std::string v = test_vectors();
  if (v == "8") {
    w->lanes = 8;
    w->avx512 = false;
  }
  w->lanes = std::min(w->lanes, lanes_allowed());
  if (w->lanes < 8) w->avx512 = false;
  return w;
}

// Runs `body(w)` on eight lanes as AVX-512 code where the processor has it,
// on eight lanes as generic vectors, on four where the processor has AVX, and
// on two, each on a fresh workspace, within what CORE2D_TEST_VECTORS allows.
template <class Body>
void on_every_width(Body body) {
  const struct {
    int lanes;
    bool avx512;
  } widths[] = {{8, true}, {8, false}, {4, false}, {2, false}};
  for (const auto& width : widths) {
    auto w = test_workspace();
    if ((width.avx512 && !w->avx512) || (width.lanes == 4 && !processor_has_avx())) continue;
    w->lanes = std::min(width.lanes, lanes_allowed());
    w->avx512 = width.avx512 && w->lanes == 8;
    SCOPED_TRACE(std::to_string(w->lanes) + "-lane vectors" + (w->avx512 ? " (AVX-512)" : ""));
    body(*w);
  }
}

}  // namespace core2d::testing
