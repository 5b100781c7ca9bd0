// Point Jacobi on the plain node-by-node sweep (plain_sweeps.hpp).

#include "solvers/jacobi/solver.hpp"

#include <cmath>

#include "solvers/jacobi/method.hpp"
#include "solvers/kernels.hpp"

namespace core2d::plain {

// Every node is computed from OLDPHI only, so the loop order does not change PHI; SUMSQ and ERRMAX
// collect each node's change d in sweep order.
double jacobi_sweep(Storage& s, double DELTA2, double& SUMSQ) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  double ERRMAX = 0.0;
  SUMSQ = 0.0;
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      s.PHI[J][I] = kernel::jacobi(s.CE[J][I], s.CN[J][I], s.CW[J][I], s.CS[J][I], s.CO[J][I],
                                   kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF), s.OLDPHI[J][I + 1],
                                   s.OLDPHI[J + 1][I], s.OLDPHI[J][I - 1], s.OLDPHI[J - 1][I]);
      const double d = s.PHI[J][I] - s.OLDPHI[J][I];
      SUMSQ = SUMSQ + d * d;
      raise_errmax(ERRMAX, d);
    }
  }
  // The copy waits until every node is done: copying row J earlier would give row J+1 the new
  // values as its south neighbours.
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) s.OLDPHI[J][I] = s.PHI[J][I];
  return ERRMAX;
}

void JACOBI(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  // With OLDSQ = 1.0 the first sweep's estimate is sqrt(SUMSQ); e.g. SUMSQ 0.25 then 0.0625 gives
  // SPRAD 0.5, then 0.5.
  double OLDSQ = 1.0;
  auto sweep = [&]() {
    double SUMSQ = 0.0;
    const double ERRMAX = jacobi_sweep(s, DELTA2, SUMSQ);
    SPRAD = std::sqrt(SUMSQ / OLDSQ);
    OLDSQ = SUMSQ;
    return ERRMAX;
  };
  inner_iterate(s, report, jacobi::kWord, ITIN, IEXT, DELTA2, sweep, cap);
}

}  // namespace core2d::plain
