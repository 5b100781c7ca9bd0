#include "solvers/solvers.hpp"

namespace core2d {

// Gauss-Seidel: PHI is updated in place, J outer and I inner, so the west and
// south neighbours already hold this sweep's values and the east and north
// ones the previous sweep's.  OLDPHI follows PHI node by node.
void GSEID(Storage& s, Sink& sink, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  const int N = s.NMESH;
  auto sweep = [&]() {
    double ERRMAX = 0.0;
    const double KEFF = s.KEFF;
    for (int J = 1; J <= N; ++J) {
      for (int I = 1; I <= N; ++I) {
        const double a = s.CE[J][I] * s.PHI[J][I + 1] + s.CN[J][I] * s.PHI[J + 1][I];
        const double b = s.CW[J][I] * s.PHI[J][I - 1] + s.CS[J][I] * s.PHI[J - 1][I];
        s.PHI[J][I] = ((a + b) + (DELTA2 * s.SOURCE[J][I]) / KEFF) / s.CO[J][I];
        raise_errmax(ERRMAX, s.PHI[J][I] - s.OLDPHI[J][I]);
        s.OLDPHI[J][I] = s.PHI[J][I];
      }
    }
    return ERRMAX;
  };
  inner_iterate(s, sink, layouts::GSEID_PROGRESS, ITIN, IEXT, DELTA2, sweep, cap);
}

}  // namespace core2d
