// Line over-relaxation on the plain row-by-row sweep (plain_sweeps.hpp).

#include "solvers/lor/solver.hpp"

#include "solvers/kernels.hpp"
#include "solvers/lor/method.hpp"

namespace core2d::plain {

// Rows go south to north, so row J reads this sweep's new PHI[J-1] but the previous sweep's
// PHI[J+1].
double lor_sweep(Storage& s, double DELTA2) {
  const std::int32_t N = s.NMESH;
  const std::int32_t NDIM = kUpper;
  const double KEFF = s.KEFF;
  const double OMEGA = s.OMEGA;
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      s.A[I] = 0.0 - s.CW[J][I];
      s.B[I] = s.CO[J][I];
      s.C[I] = 0.0 - s.CE[J][I];
      // The right-hand side blends OMEGA times the source and neighbour couplings with (1 - OMEGA)
      // times the row's operator applied to its current PHI.
      s.D[I] = kernel::line_rhs(s.CE[J][I], s.CN[J][I], s.CW[J][I], s.CS[J][I], s.CO[J][I],
                                kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF), s.PHI[J][I + 1],
                                s.PHI[J + 1][I], s.PHI[J][I - 1], s.PHI[J - 1][I], s.PHI[J][I], OMEGA,
                                1.0 - OMEGA);
    }
    // The pivots are formed again for every row of every sweep.
    TDMA(s.A, s.B, s.C, s.D, s.V, s.ALEF, s.BET, N, NDIM);
    for (int I = 1; I <= N; ++I) {
      // OLDPHI keeps the row before it is overwritten, so ERRMAX measures this sweep's change.
      s.OLDPHI[J][I] = s.PHI[J][I];
      s.PHI[J][I] = s.V[I];
      raise_errmax(ERRMAX, s.PHI[J][I] - s.OLDPHI[J][I]);
    }
  }
  return ERRMAX;
}

void LOR(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  // DELTA2 is squared once per call and reused by every sweep the frame runs.
  inner_iterate(s, report, lor::kWord, ITIN, IEXT, DELTA2, [&] { return lor_sweep(s, DELTA2); }, cap);
}

}  // namespace core2d::plain
