// The power iteration for KEFF.
//
// Each outer iteration solves the fixed-source problem with the inner solver
// chosen by METHOD, forms the new fission source ANISIF*PHI and rescales KEFF
// by the ratio of the new source total to the previous one.  It stops when
// KEFF changes by less than kKeffTolerance (absolute), or after kOuterCap
// iterations.
#pragma once

#include <cstdint>

#include "model/storage.hpp"
#include "outer/outer_report.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

inline constexpr std::int32_t kOuterCap = 100000;

// The stop test: |KEFF - previous KEFF| < kKeffTolerance ends the iteration.
inline constexpr double kKeffTolerance = 1e-07;

struct OuterResult {
  std::int32_t IEXT = 0;  // the converging iteration, or 100001 after the cap
  double SPRAD = 0.0;     // from the last JACOBI sweep (METHOD 1 only)
};

// Every outer iteration and every sweep is told to `report`.  `cap` is the
// outer iteration cap and `inner_cap` the internal iteration cap of every
// inner solve; only tests set anything but the defaults.
OuterResult power_iteration(Storage& s, Workspace& w, OuterReport& report, std::int32_t cap = kOuterCap,
                            std::int32_t inner_cap = kInnerCap);


}  // namespace core2d
