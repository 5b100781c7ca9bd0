#include "solvers/plain_sweeps.hpp"

#include <cmath>

#include "solvers/solvers.hpp"

namespace core2d::plain {

double jacobi_sweep(Storage& s, double DELTA2, double& SUMSQ) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  double ERRMAX = 0.0;
  SUMSQ = 0.0;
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
  return ERRMAX;
}

double gseid_sweep(Storage& s, double DELTA2) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  double ERRMAX = 0.0;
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
}

double sor_sweep(Storage& s, double DELTA2) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  const double OMEGA = s.OMEGA;
  double ERRMAX = 0.0;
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
}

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
}

void JACOBI(Storage& s, Sink& sink, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  double OLDSQ = 1.0;
  auto sweep = [&]() {
    double SUMSQ = 0.0;
    const double ERRMAX = jacobi_sweep(s, DELTA2, SUMSQ);
    SPRAD = std::sqrt(SUMSQ / OLDSQ);
    OLDSQ = SUMSQ;
    return ERRMAX;
  };
  inner_iterate(s, sink, layouts::JACOBI_PROGRESS, ITIN, IEXT, DELTA2, sweep, cap);
}

void GSEID(Storage& s, Sink& sink, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  inner_iterate(s, sink, layouts::GSEID_PROGRESS, ITIN, IEXT, DELTA2, [&] { return gseid_sweep(s, DELTA2); }, cap);
}

void SOR(Storage& s, Sink& sink, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  inner_iterate(s, sink, layouts::SOR_PROGRESS, ITIN, IEXT, DELTA2, [&] { return sor_sweep(s, DELTA2); }, cap);
}

void LOR(Storage& s, Sink& sink, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  inner_iterate(s, sink, layouts::LOR_PROGRESS, ITIN, IEXT, DELTA2, [&] { return lor_sweep(s, DELTA2); }, cap);
}

}  // namespace core2d::plain
