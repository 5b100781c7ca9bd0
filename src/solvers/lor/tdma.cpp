#include "base/stop.hpp"
#include "solvers/kernels.hpp"
#include "solvers/lor/solver.hpp"

namespace core2d {

void TDMA(const double* A, const double* B, const double* C, const double* D, double* V, double* ALEF,
          double* BET, const std::int32_t& NEQ, const std::int32_t& NDIM) {
  // The vectors are declared 1..NDIM: the first access is B(1), the forward
  // sweep stops at the first row beyond NDIM, and a NEQ below 1 fails at the
  // back substitution's V(NEQ).
  if (NDIM < 1) stop_index("B", 1, 1, NDIM);
  double R = 1.0 / B[1];
  ALEF[1] = kernel::tdma_alef(C[1], R);
  BET[1] = D[1] * R;
  for (std::int32_t i = 2; i <= NEQ; ++i) {
    if (i > NDIM) stop_index("B", 1, i, NDIM);
    R = 1.0 / kernel::tdma_pivot(A[i], B[i], ALEF[i - 1]);
    ALEF[i] = kernel::tdma_alef(C[i], R);
    BET[i] = kernel::tdma_bet(A[i], D[i], BET[i - 1], R);
  }
  if (NEQ < 1) stop_index("V", 1, NEQ, 1);
  V[NEQ] = BET[NEQ];
  for (std::int32_t i = NEQ - 1; i >= 1; --i) V[i] = kernel::tdma_back(BET[i], ALEF[i], V[i + 1]);
}

}  // namespace core2d
