#include "solvers/fast_sweeps.hpp"
#include "solvers/gauss_seidel/method.hpp"
#include "solvers/gauss_seidel/solver.hpp"

namespace core2d {

// Gauss-Seidel: PHI is updated in place, J outer and I inner, so the west and
// south neighbours already hold this sweep's values and the east and north
// ones the previous sweep's.  OLDPHI follows PHI node by node.  The sweeps
// run as a wavefront over a copy of PHI and OLDPHI laid out for it, made
// before the first sweep and copied back when the call ends.
void GSEID(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  fast::wavefront_call(s, w, DELTA2, fast::gseid_sweep, [&](auto sweep) {
    inner_iterate(s, report, gauss_seidel::kWord, ITIN, IEXT, DELTA2, sweep, cap);
  });
}

}  // namespace core2d
