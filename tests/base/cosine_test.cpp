// The program's cosine against the platform's std::cos, bit for bit, on the
// arguments a run asks for (0 <= x <= fl(pi/2)).  The golden files and the
// independent model were made with glibc's cos, so agreement with glibc is the
// check that the initial source keeps its bits.  glibc takes its fused
// multiply-add form of cos on a processor with FMA and AVX2 (or FMA4), the form
// core2d::cosine follows; elsewhere, or on another C library, there is nothing
// to compare with and the test is skipped.
#include "base/cosine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace core2d {
namespace {

constexpr double kHalfPi = 1.5707963267948966;  // fl(pi/2), 0.5 * the program's PI

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::string hex(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

bool platform_cos_is_glibc_fma() {
#if defined(__GLIBC__) && defined(__x86_64__)
  __builtin_cpu_init();
  return (__builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2")) || __builtin_cpu_supports("fma4");
#else
  return false;
#endif
}

// x and its n neighbours on each side, kept within [0, fl(pi/2)].
void around(std::vector<double>& xs, double x, int n) {
  double lo = x, hi = x;
  xs.push_back(x);
  for (int k = 0; k < n; ++k) {
    lo = std::nextafter(lo, 0.0);
    hi = std::nextafter(hi, 2.0);
    xs.push_back(lo);
    if (hi <= kHalfPi) xs.push_back(hi);
  }
}

TEST(Cosine, AgreesWithGlibcBitForBitOnAQuarterPeriod) {
  if (!platform_cos_is_glibc_fma()) GTEST_SKIP() << "the platform's cos is not glibc's fused multiply-add form";

  std::vector<double> xs;
  // The edges of glibc's cases: the constant 1 below 2^-27, the table up to
  // 0.855469, sin(pi/2 - x) beyond, by polynomial where pi/2 - x < 0.126.
  around(xs, 0.0, 4);
  around(xs, 0x1p-27, 4);
  around(xs, 0.855469, 4);
  around(xs, kHalfPi - 0.126, 64);
  around(xs, kHalfPi, 64);
  // Halfway between two table points k/128 (where the table index rounds),
  // for x itself and for pi/2 - x.
  for (int k = 0; k < 128; ++k) {
    const double mid = (k + 0.5) / 128.0;
    around(xs, mid, 2);
    around(xs, kHalfPi - mid, 2);
  }
  // Uniform over the quarter period, and uniform in the exponent down to 2^-40.
  std::mt19937_64 rng(20261213);
  for (int n = 0; n < 200000; ++n) xs.push_back(kHalfPi * (static_cast<double>(rng() >> 11) * 0x1p-53));
  for (int n = 0; n < 100000; ++n) {
    const double mantissa = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
    xs.push_back(std::ldexp(mantissa, -static_cast<int>(rng() % 41)));
  }

  int differ = 0;
  for (const double x : xs) {
    if (!(x >= 0.0 && x <= kHalfPi)) continue;
    const double ours = cosine(x), theirs = std::cos(x);
    if (bits(ours) != bits(theirs) && ++differ <= 10)
      ADD_FAILURE() << "cos(" << hex(x) << "): " << hex(ours) << ", glibc " << hex(theirs);
  }
  EXPECT_EQ(differ, 0) << "of " << xs.size() << " arguments";
}

TEST(Cosine, NotANumberComesBackAsTheSameNotANumber) {
  // A deck with RCORE 0 and a node at the centre asks for the cosine of 0/0.
  const double nans[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  for (const double x : nans) {
    EXPECT_TRUE(std::isnan(cosine(x)));
    if (platform_cos_is_glibc_fma()) {
      EXPECT_EQ(bits(cosine(x)), bits(std::cos(x))) << hex(x);
    }
  }
}

}  // namespace
}  // namespace core2d
