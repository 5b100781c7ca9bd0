#include "outer/power_iteration.hpp"

#include <cmath>

#include "solvers/methods.hpp"

namespace core2d {

OuterResult power_iteration(Storage& s, Workspace& w, OuterReport& report, std::int32_t cap, std::int32_t inner_cap) {
  OuterResult r;
  std::int32_t ITIN = 0;
  s.KEFF = 1.0;
  std::int32_t& IEXT = r.IEXT;
  IEXT = 1;
  const int N = s.NMESH;
  // A METHOD that selects no method runs no inner solve: PHI stays as it is.
  const Method* method = find_method(s.METHOD);
  // The mesh, the coefficients and OMEGA stay as they are through every inner
  // call: what the fast sweeps form from them alone is formed once.
  const HeldCoefficients held(w);
  for (;;) {
    if (method) method->solve(s, w, report, ITIN, r.SPRAD, IEXT, inner_cap);

    // New fission source from the new flux, summed I outer, J inner.
    const double OLDK = s.KEFF;
    const double OLDSUM = s.SUMSOU;
    s.SUMSOU = 0.0;
    for (int I = 1; I <= N; ++I) {
      for (int J = 1; J <= N; ++J) {
        s.SOURCE[J][I] = s.ANISIF[J][I] * s.PHI[J][I];
        s.SUMSOU = s.SUMSOU + s.SOURCE[J][I];
      }
    }
    // KEFF scales with the growth of the source from one generation to the next.
    s.KEFF = (OLDK * s.SUMSOU) / OLDSUM;
    report.outer_step(IEXT, s.KEFF);
    if (std::fabs(s.KEFF - OLDK) < kKeffTolerance) break;
    ++IEXT;
    if (IEXT > cap) break;
  }
  return r;
}

}  // namespace core2d
