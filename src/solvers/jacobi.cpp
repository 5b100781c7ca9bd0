#include <cmath>

#include "solvers/solvers.hpp"

namespace core2d {

// Point Jacobi: every node from the previous sweep's values only (OLDPHI is
// frozen during the sweep), then a copy pass.  The ratio of the Euclidean
// norms of two successive change vectors estimates the spectral radius of the
// Jacobi iteration matrix.
void JACOBI(Storage& s, Sink& sink, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  const int N = s.NMESH;
  double OLDSQ = 1.0;
  auto sweep = [&]() {
    double ERRMAX = 0.0;
    double SUMSQ = 0.0;
    const double KEFF = s.KEFF;
    for (int J = 1; J <= N; ++J) {
      for (int I = 1; I <= N; ++I) {
        const double neighbours = ((s.CE[J][I] * s.OLDPHI[J][I + 1] + s.CN[J][I] * s.OLDPHI[J + 1][I]) +
                                   s.CW[J][I] * s.OLDPHI[J][I - 1]) +
                                  s.CS[J][I] * s.OLDPHI[J - 1][I];
        s.PHI[J][I] = (neighbours + (DELTA2 * s.SOURCE[J][I]) / KEFF) / s.CO[J][I];
        const double d = s.PHI[J][I] - s.OLDPHI[J][I];
        SUMSQ = SUMSQ + d * d;
        raise_errmax(ERRMAX, d);
      }
    }
    for (int J = 1; J <= N; ++J)
      for (int I = 1; I <= N; ++I) s.OLDPHI[J][I] = s.PHI[J][I];
    SPRAD = std::sqrt(SUMSQ / OLDSQ);
    OLDSQ = SUMSQ;
    return ERRMAX;
  };
  inner_iterate(s, sink, layouts::JACOBI_PROGRESS, ITIN, IEXT, DELTA2, sweep, cap);
}

}  // namespace core2d
