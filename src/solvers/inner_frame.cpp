#include "solvers/inner_frame.hpp"

#include "base/stop.hpp"
#include "solvers/kernels.hpp"

namespace core2d {

void inner_start_up(Storage& s, std::int32_t IEXT, double DELTA2) {
  const int N = s.NMESH;
  // The ring index N+1 must stay within PHI's bound; the first access beyond
  // it is PHI(N+1, 0).  (Compared as N against the bound less one, which no
  // 32-bit NMESH overflows.)  NMESH 0 sets the four ring nodes of the square
  // 0..1, -1 the node (0, 0), and one below -1 none.
  if (N > kUpper - 1) stop_index("PHI", 1, static_cast<long long>(N) + 1, kUpper);
  for (int J = 0; J <= N + 1; ++J) {
    for (int I = 0; I <= N + 1; ++I) {
      if (IEXT == 1) {
        const bool ring = I == 0 || J == 0 || I == N + 1 || J == N + 1;
        s.PHI[J][I] = ring ? 0.0 : kernel::start_up(DELTA2, s.SOURCE[J][I], s.CO[J][I], s.KEFF);
      }
      s.OLDPHI[J][I] = s.PHI[J][I];
    }
  }
}

}  // namespace core2d
