// The frame shared by the four inner solvers.
//
// Each outer iteration hands the current source and KEFF to one inner solver,
// which solves the fixed-source five-point problem
//   CO*PHI - CE*PHI(E) - CW*PHI(W) - CN*PHI(N) - CS*PHI(S) = DELTA^2*SOURCE/KEFF
// by sweeping the mesh until the largest change of a node in one sweep,
// ERRMAX, is below 1.0 (an absolute tolerance in flux units; equality does not
// converge).  The first sweep of a call never ends it, so every call sweeps at
// least twice and reports at least one sweep.  A call that reaches the cap
// says so in its last report and returns normally.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/storage.hpp"
#include "solvers/inner_report.hpp"

namespace core2d {

inline constexpr std::int32_t kInnerCap = 10000000;

// The flux at the start of a call.  On the first outer iteration (IEXT = 1)
// every interior node gets its own equation with the neighbour couplings
// dropped, ((DELTA^2*SOURCE)/CO)/KEFF, and the ring 0; later calls start from
// the previous outer iteration's flux.  OLDPHI follows PHI in both cases.
void inner_start_up(Storage& s, std::int32_t IEXT, double DELTA2);

// Runs start-up and internal iterations of the method that `word` names.
// `sweep()` performs one sweep and returns its ERRMAX.  On return ITIN is the
// converged iteration's number, or cap + 1 after the cap.
template <class Sweep>
void inner_iterate(Storage& s, InnerReport& report, std::string_view word, std::int32_t& ITIN, std::int32_t IEXT,
                   double DELTA2, Sweep&& sweep, std::int32_t cap = kInnerCap) {
  inner_start_up(s, IEXT, DELTA2);
  ITIN = 1;
  double last = 0.0;  // the largest change of the last sweep
  for (;;) {
    const double ERRMAX = sweep();
    if (ERRMAX < 1.0 && ITIN != 1) {
      report.inner_end(word, IEXT, ITIN, false, ERRMAX);
      return;
    }
    last = ERRMAX;
    report.inner_sweep(word, IEXT, ITIN, ERRMAX);
    ++ITIN;
    if (ITIN > cap) break;
  }
  report.inner_end(word, IEXT, cap, true, last);
}

// Raises ERRMAX to |d| when strictly greater; a not-a-number never raises it.
inline void raise_errmax(double& ERRMAX, double d) {
  const double a = d < 0 ? -d : d;
  if (a > ERRMAX) ERRMAX = a;
}

}  // namespace core2d
