#include "solvers/lor/pipeline.hpp"
#include "solvers/lor/method.hpp"
#include "solvers/lor/solver.hpp"

namespace core2d {

// Line over-relaxation: each row of constant J, south to north, is solved at
// once as a tridiagonal system in I.  With L the row's operator (-CW, CO, -CE)
// and r its source plus its couplings to rows J-1 and J+1, the system is
//   L*V = OMEGA*r + (1 - OMEGA)*L*PHI_row,
// so one solve gives the row moved by OMEGA times the step to its line
// Gauss-Seidel solution.  Row J-1 already holds this sweep's values.  The
// pivots of every row depend only on the coefficients and are formed once per
// call; each sweep runs TDMA's right-hand side and back substitution.  Row J
// of a sweep needs only rows J-1 to J+1, so on all but the smallest meshes
// several sweeps run at once, each some rows behind the one before; the
// sweeps started beyond the last one the frame asks for are undone when the
// call ends.
void LOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  fast::lor_call(s, w, DELTA2, [&](auto sweep) {
    inner_iterate(s, report, lor::kWord, ITIN, IEXT, DELTA2, sweep, cap);
  });
}

}  // namespace core2d
