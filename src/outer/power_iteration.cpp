#include "outer/power_iteration.hpp"

#include <cmath>

#include "report/layouts.hpp"
#include "solvers/solvers.hpp"

namespace core2d {

OuterResult power_iteration(Storage& s, Sink& sink, std::int32_t cap, std::int32_t inner_cap) {
  OuterResult r;
  std::int32_t ITIN = 0;
  s.KEFF = 1.0;
  std::int32_t& IEXT = r.IEXT;
  IEXT = 1;
  const int N = s.NMESH;
  for (;;) {
    // Four separate tests: a METHOD outside 1..4 runs no inner solve.
    if (s.METHOD == 1) JACOBI(s, sink, ITIN, r.SPRAD, IEXT, inner_cap);
    if (s.METHOD == 2) GSEID(s, sink, ITIN, IEXT, inner_cap);
    if (s.METHOD == 3) SOR(s, sink, ITIN, IEXT, inner_cap);
    if (s.METHOD == 4) LOR(s, sink, ITIN, IEXT, inner_cap);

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
    sink.progress<layouts::OUTER_PROGRESS>(IEXT, s.KEFF);
    if (sink.observer) sink.observer->outer_done(IEXT, s.KEFF);
    if (std::fabs(s.KEFF - OLDK) < 1e-07) break;
    ++IEXT;
    if (IEXT > cap) break;
  }
  return r;
}

}  // namespace core2d
