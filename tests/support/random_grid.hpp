// Random node data for the differential tests of the sweeps.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

#include "model/storage.hpp"

namespace core2d::testing {

// Random node data.  Most values are ordinary; a fraction `special` of them is
// a NaN, an infinity, a signed zero, a huge, a tiny or a subnormal value.
class RandomGrid {
 public:
  RandomGrid(std::uint64_t seed, double special) : rng_(seed), special_(special) {}

  double value(double lo, double hi) {
    if (uniform() < special_) {
      static constexpr double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                            std::numeric_limits<double>::infinity(),
                                            -std::numeric_limits<double>::infinity(),
                                            0.0,
                                            -0.0,
                                            1e300,
                                            -1e300,
                                            1e-300,
                                            4.9e-324,
                                            -2.2e-310};
      return kSpecial[rng_() % std::size(kSpecial)];
    }
    return lo + (hi - lo) * uniform();
  }

  // Every entry of every array the sweeps read or write, the ring and the
  // entries beyond NMESH included.  Diagonal dominance keeps most iterates
  // finite, so the specials spread rather than swamp the grid.
  void fill(Storage& s, int N) {
    s.NMESH = N;
    s.DELTA = value(1.0, 5.0);
    s.KEFF = value(0.8, 1.2);
    s.OMEGA = value(0.0, 1.95);
    const bool settled = uniform() < 0.5;  // OLDPHI = PHI, as between sweeps
    for (int J = 0; J < kStride; ++J) {
      for (int I = 0; I < kStride; ++I) {
        s.PHI[J][I] = value(-1e3, 1e4);
        s.OLDPHI[J][I] = settled ? s.PHI[J][I] : value(-1e3, 1e4);
        s.CE[J][I] = value(0.0, 2.0);
        s.CW[J][I] = value(0.0, 2.0);
        s.CN[J][I] = value(0.0, 2.0);
        s.CS[J][I] = value(0.0, 2.0);
        s.CO[J][I] = value(8.0, 10.0);
        s.SOURCE[J][I] = value(0.0, 100.0);
      }
    }
    for (int I = 0; I < kStride; ++I) {
      s.A[I] = value(-1, 1);
      s.B[I] = value(-1, 1);
      s.C[I] = value(-1, 1);
      s.D[I] = value(-1, 1);
      s.V[I] = value(-1, 1);
      s.ALEF[I] = value(-1, 1);
      s.BET[I] = value(-1, 1);
    }
  }

 private:
  double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
  std::mt19937_64 rng_;
  double special_;
};

}  // namespace core2d::testing
