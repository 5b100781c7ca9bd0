/*
 * Fills each node's five-point coefficients from DIFF and SIGMA, so both must already hold values
 * for nodes 1..NMESH.
 */
#include "model/coefficients.hpp"

namespace core2d {

void assemble_coefficients(Storage& s) {
  const int N = s.NMESH;
  const double DELTA = s.DELTA;
  for (int I = 1; I <= N; ++I) {
    for (int J = 1; J <= N; ++J) {
      const double D0 = s.DIFF[J][I];
      // At an edge node the neighbour would be node 0 or N+1, so the half-pitch coupling 2*D0
      // replaces the harmonic mean; D0 = 1.2 gives CW = 2.4.
      const double CW = (I == 1) ? 2.0 * D0 : interface_coupling(D0, s.DIFF[J][I - 1]);
      const double CE = (I == N) ? 2.0 * D0 : interface_coupling(D0, s.DIFF[J][I + 1]);
      const double CS = (J == 1) ? 2.0 * D0 : interface_coupling(D0, s.DIFF[J - 1][I]);
      const double CN = (J == N) ? 2.0 * D0 : interface_coupling(D0, s.DIFF[J + 1][I]);
      s.CW[J][I] = CW;
      s.CE[J][I] = CE;
      s.CS[J][I] = CS;
      s.CN[J][I] = CN;
      // Leakage to the four neighbours plus absorption over the cell.
      s.CO[J][I] = (((CE + CW) + CN) + CS) + (DELTA * DELTA) * s.SIGMA[J][I];
    }
  }
}

}  // namespace core2d
