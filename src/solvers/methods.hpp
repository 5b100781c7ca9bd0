// The inner methods, one line each: what METHOD selects, how the method is
// named, whether it reads OMEGA and whether a run with it reports the
// spectral radius of the Jacobi matrix, and its unit (method_unit.hpp), the
// folder src/solvers/<method>/ that holds its sweeps, its state and its
// properties.  The power iteration, the run, the check, the front ends, the
// tests and the benchmarks all go through this table; docs/numerics.md says
// how to add a method.
#pragma once

#include <cstdint>
#include <span>

#include "model/storage.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/inner_report.hpp"
#include "solvers/method_unit.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

struct Method {
  std::int32_t number;   // METHOD
  const char* name;      // JACOBI, GSEID, SOR, LOR
  const char* title;     // as the guide names it in prose: Jacobi, Gauss-Seidel, SOR, LOR
  bool spectral_radius;  // SPRAD and OMEOPT are reported after the run
  // The relaxation factor OMEGA moves each node (or line) by OMEGA times its
  // step; over-relaxation converges for 0 < OMEGA < 2 only.  A method that
  // does not use it reads it all the same (the deck always holds it).
  bool uses_omega;
  const MethodUnit* unit;

  // The unit's solvers and plain sweep (MethodUnit).
  void solve(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD,
             const std::int32_t& IEXT, std::int32_t cap = kInnerCap) const {
    unit->solve(s, w, report, ITIN, SPRAD, IEXT, cap);
  }
  void plain_solve(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD,
                   const std::int32_t& IEXT, std::int32_t cap = kInnerCap) const {
    unit->plain_solve(s, w, report, ITIN, SPRAD, IEXT, cap);
  }
  double plain_sweep(Storage& s, double DELTA2, double& SUMSQ) const { return unit->plain_sweep(s, DELTA2, SUMSQ); }
  const MethodUnit::FastSweep& fast() const { return unit->fast; }
};

// The open interval of OMEGA where over-relaxation converges.
inline constexpr double kOmegaLower = 0.0;
inline constexpr double kOmegaUpper = 2.0;

// Every method, in the order of METHOD.
std::span<const Method> methods();

// The method that METHOD selects, or nullptr when none does: such a run
// calls no inner solver at all.
const Method* find_method(std::int32_t METHOD);

}  // namespace core2d
