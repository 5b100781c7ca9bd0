#include "solvers/solvers.hpp"

namespace core2d {

// Line over-relaxation: each row of constant J, south to north, is solved at
// once as a tridiagonal system in I.  With L the row's operator (-CW, CO, -CE)
// and r its source plus its couplings to rows J-1 and J+1, the system is
//   L*V = OMEGA*r + (1 - OMEGA)*L*PHI_row,
// so one solve gives the row moved by OMEGA times the step to its line
// Gauss-Seidel solution.  Row J-1 already holds this sweep's values.
void LOR(Storage& s, Sink& sink, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  const std::int32_t N = s.NMESH;
  const std::int32_t NDIM = kUpper;
  auto sweep = [&]() {
    double ERRMAX = 0.0;
    const double KEFF = s.KEFF;
    const double OMEGA = s.OMEGA;
    for (int J = 1; J <= N; ++J) {
      for (int I = 1; I <= N; ++I) {
        s.A[I] = 0.0 - s.CW[J][I];
        s.B[I] = s.CO[J][I];
        s.C[I] = 0.0 - s.CE[J][I];
        const double r = ((DELTA2 * s.SOURCE[J][I]) / KEFF + s.CS[J][I] * s.PHI[J - 1][I]) +
                         s.CN[J][I] * s.PHI[J + 1][I];
        const double own = ((0.0 - s.CW[J][I] * s.PHI[J][I - 1]) + s.CO[J][I] * s.PHI[J][I]) -
                           s.CE[J][I] * s.PHI[J][I + 1];
        s.D[I] = OMEGA * r + (1.0 - OMEGA) * own;
      }
      TDMA(s.A, s.B, s.C, s.D, s.V, s.ALEF, s.BET, N, NDIM);
      for (int I = 1; I <= N; ++I) {
        s.OLDPHI[J][I] = s.PHI[J][I];
        s.PHI[J][I] = s.V[I];
        raise_errmax(ERRMAX, s.PHI[J][I] - s.OLDPHI[J][I]);
      }
    }
    return ERRMAX;
  };
  inner_iterate(s, sink, layouts::LOR_PROGRESS, ITIN, IEXT, DELTA2, sweep, cap);
}

}  // namespace core2d
