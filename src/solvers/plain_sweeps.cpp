/*
 * The four methods' reference sweeps and solvers, node by node. Each solver squares DELTA once and
 * gives inner_iterate a closure that runs one sweep and returns its ERRMAX, so the loop over
 * internal iterations and its stopping test lie there. JACOBI's closure also turns successive sums
 * of squared changes into SPRAD.
 */
#include "solvers/plain_sweeps.hpp"

#include <cmath>

#include "solvers/kernels.hpp"
#include "solvers/solvers.hpp"

namespace core2d::plain {

// Every node reads only OLDPHI neighbours, the previous sweep's values, so node order cannot
// change the result.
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
  // OLDPHI takes the new flux only after the whole grid is swept: copied node by node, later nodes
  // would read this sweep's values and the sweep would turn into Gauss-Seidel.
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) s.OLDPHI[J][I] = s.PHI[J][I];
  return ERRMAX;
}

// Updated in place: a node reads west and south from this sweep and east and north from the last,
// and its OLDPHI is overwritten right after its change is measured.
double gseid_sweep(Storage& s, double DELTA2) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      s.PHI[J][I] = kernel::gauss_seidel(s.CE[J][I], s.CN[J][I], s.CW[J][I], s.CS[J][I], s.CO[J][I],
                                         kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF), s.PHI[J][I + 1],
                                         s.PHI[J + 1][I], s.PHI[J][I - 1], s.PHI[J - 1][I]);
      raise_errmax(ERRMAX, s.PHI[J][I] - s.OLDPHI[J][I]);
      s.OLDPHI[J][I] = s.PHI[J][I];
    }
  }
  return ERRMAX;
}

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
      // Old 1, g 2, OMEGA 1.5 gives 2.5, and ERRMAX sees the relaxed change 1.5.
      s.PHI[J][I] = kernel::relax(g, old, OMEGA);
      raise_errmax(ERRMAX, s.PHI[J][I] - old);
      s.OLDPHI[J][I] = s.PHI[J][I];
    }
  }
  return ERRMAX;
}

// Row by row: each row becomes a tridiagonal system with -CW below, CO on and -CE above the
// diagonal, its right side read from row J-1 as already solved and row J+1 as not yet.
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
      s.D[I] = kernel::line_rhs(s.CE[J][I], s.CN[J][I], s.CW[J][I], s.CS[J][I], s.CO[J][I],
                                kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF), s.PHI[J][I + 1],
                                s.PHI[J + 1][I], s.PHI[J][I - 1], s.PHI[J - 1][I], s.PHI[J][I], OMEGA,
                                1.0 - OMEGA);
    }
    TDMA(s.A, s.B, s.C, s.D, s.V, s.ALEF, s.BET, N, NDIM);
    // PHI still holds the row from before this sweep, so it is saved in OLDPHI before V replaces
    // it.
    for (int I = 1; I <= N; ++I) {
      s.OLDPHI[J][I] = s.PHI[J][I];
      s.PHI[J][I] = s.V[I];
      raise_errmax(ERRMAX, s.PHI[J][I] - s.OLDPHI[J][I]);
    }
  }
  return ERRMAX;
}

void JACOBI(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  // OLDSQ starts at 1, so the first SPRAD is the root of the first SUMSQ; then SUMSQ 0.04 after
  // 0.16 gives 0.5.
  double OLDSQ = 1.0;
  auto sweep = [&]() {
    double SUMSQ = 0.0;
    const double ERRMAX = jacobi_sweep(s, DELTA2, SUMSQ);
    SPRAD = std::sqrt(SUMSQ / OLDSQ);
    OLDSQ = SUMSQ;
    return ERRMAX;
  };
  inner_iterate(s, report, 1, ITIN, IEXT, DELTA2, sweep, cap);
}

void GSEID(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  inner_iterate(s, report, 2, ITIN, IEXT, DELTA2, [&] { return gseid_sweep(s, DELTA2); }, cap);
}

void SOR(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  inner_iterate(s, report, 3, ITIN, IEXT, DELTA2, [&] { return sor_sweep(s, DELTA2); }, cap);
}

void LOR(Storage& s, Workspace&, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  inner_iterate(s, report, 4, ITIN, IEXT, DELTA2, [&] { return lor_sweep(s, DELTA2); }, cap);
}

}  // namespace core2d::plain
