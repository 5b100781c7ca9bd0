// Gauss-Seidel on the plain node-by-node sweep (plain_sweeps.hpp).

#include "solvers/gauss_seidel/solver.hpp"

#include "solvers/gauss_seidel/method.hpp"
#include "solvers/kernels.hpp"

namespace core2d::plain {

double gseid_sweep(Storage& s, double DELTA2) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      // West and south already hold this sweep's values; east and north still hold the previous
      // sweep's. Ring indices 0 and N+1 are zero.
      s.PHI[J][I] = kernel::gauss_seidel(s.CE[J][I], s.CN[J][I], s.CW[J][I], s.CS[J][I], s.CO[J][I],
                                         kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF), s.PHI[J][I + 1],
                                         s.PHI[J + 1][I], s.PHI[J][I - 1], s.PHI[J - 1][I]);
      raise_errmax(ERRMAX, s.PHI[J][I] - s.OLDPHI[J][I]);
      // OLDPHI is set only after the change has been measured, so ERRMAX compares each node
      // against the previous sweep.
      s.OLDPHI[J][I] = s.PHI[J][I];
    }
  }
  return ERRMAX;
}

void GSEID(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  // DELTA2 is formed once per call. inner_iterate runs the start-up, then repeats this sweep until
  // ERRMAX falls below 1.0 after the first sweep, or until the cap is reached.
  inner_iterate(s, report, gauss_seidel::kWord, ITIN, IEXT, DELTA2, [&] { return gseid_sweep(s, DELTA2); }, cap);
}

}  // namespace core2d::plain
