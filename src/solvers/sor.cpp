#include "solvers/solvers.hpp"

namespace core2d {

// Point over-relaxation: the Gauss-Seidel sweep, with the step from a node's
// old value to its Gauss-Seidel value g scaled by OMEGA as (g - old)*OMEGA + old.
// The change tested against the tolerance is the relaxed one.
void SOR(Storage& s, Sink& sink, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  const int N = s.NMESH;
  auto sweep = [&]() {
    double ERRMAX = 0.0;
    const double KEFF = s.KEFF;
    const double OMEGA = s.OMEGA;
    for (int J = 1; J <= N; ++J) {
      for (int I = 1; I <= N; ++I) {
        const double a = s.CE[J][I] * s.PHI[J][I + 1] + s.CN[J][I] * s.PHI[J + 1][I];
        const double b = s.CW[J][I] * s.PHI[J][I - 1] + s.CS[J][I] * s.PHI[J - 1][I];
        const double g = ((a + b) + (DELTA2 * s.SOURCE[J][I]) / KEFF) / s.CO[J][I];
        const double old = s.OLDPHI[J][I];
        s.PHI[J][I] = (g - old) * OMEGA + old;
        raise_errmax(ERRMAX, s.PHI[J][I] - old);
        s.OLDPHI[J][I] = s.PHI[J][I];
      }
    }
    return ERRMAX;
  };
  inner_iterate(s, sink, layouts::SOR_PROGRESS, ITIN, IEXT, DELTA2, sweep, cap);
}

}  // namespace core2d
