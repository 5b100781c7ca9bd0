#include "solvers/fast_sweeps.hpp"
#include "solvers/sor/method.hpp"
#include "solvers/sor/solver.hpp"

namespace core2d {

// Point over-relaxation: the Gauss-Seidel sweep, with the step from a node's
// old value to its Gauss-Seidel value g scaled by OMEGA as (g - old)*OMEGA + old.
// The change tested against the tolerance is the relaxed one.  The sweeps run
// as a wavefront, as in GSEID.
void SOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  fast::wavefront_call(s, w, DELTA2, fast::sor_sweep, [&](auto sweep) {
    inner_iterate(s, report, sor::kWord, ITIN, IEXT, DELTA2, sweep, cap);
  });
}

}  // namespace core2d
