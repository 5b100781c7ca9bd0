// Point over-relaxation on the plain node-by-node sweep (plain_sweeps.hpp).

#include "solvers/sor/solver.hpp"

#include "solvers/kernels.hpp"
#include "solvers/sor/method.hpp"

namespace core2d::plain {

// As in plain_sweeps.cpp: g reads PHI in place, its west and south neighbours already from this
// sweep; the relaxed value, not g, is stored and measured against OLDPHI, so OMEGA 1 gives the
// Gauss-Seidel sweep.
double sor_sweep(Storage& s, double DELTA2) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  const double OMEGA = s.OMEGA;
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      const double g = kernel::gauss_seidel(s.CE[J][I], s.CN[J][I], s.CW[J][I], s.CS[J][I], s.CO[J][I],
                                            kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF), s.PHI[J][I + 1],
                                            s.PHI[J + 1][I], s.PHI[J][I - 1], s.PHI[J - 1][I]);
      const double old = s.OLDPHI[J][I];
      s.PHI[J][I] = kernel::relax(g, old, OMEGA);
      raise_errmax(ERRMAX, s.PHI[J][I] - old);
      s.OLDPHI[J][I] = s.PHI[J][I];
    }
  }
  return ERRMAX;
}

void SOR(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  // kWord, the word the method's unit carries, names it in the progress record.
  inner_iterate(s, report, sor::kWord, ITIN, IEXT, DELTA2, [&] { return sor_sweep(s, DELTA2); }, cap);
}

}  // namespace core2d::plain
