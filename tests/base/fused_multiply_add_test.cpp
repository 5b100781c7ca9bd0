// core2d::fused_multiply_add against glibc's fma, which is correctly rounded
// (the processor's instruction or an exact emulation), bit for bit: a table of
// the cases where a rounding goes wrong easily (ties, a sticky bit far below
// the last place, cancellation, subnormal results, overflow that the exact
// sum avoids, signed zeros, infinities and NaN), then random arguments of the
// cosine's sizes, of any size, and near cancellation.
#include "base/fused_multiply_add.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace core2d {
namespace {

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double from_bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

std::string hex(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", x);
  return buf;
}

// Same bits, or both NaN.
bool same(double x, double y) { return bits(x) == bits(y) || (std::isnan(x) && std::isnan(y)); }

::testing::AssertionResult agrees(double a, double b, double c) {
  const double got = fused_multiply_add(a, b, c);
  const double want = std::fma(a, b, c);
  if (same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fma(" << hex(a) << ", " << hex(b) << ", " << hex(c) << "): " << hex(got)
                                       << " instead of " << hex(want);
}

struct Case {
  const char* what;
  double a, b, c;
};

TEST(FusedMultiplyAdd, HardCasesAsTheCorrectlyRoundedFma) {
  const double ulp1 = 0x1p-52;  // the unit in the last place of 1
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"product's low part decides: (1+u)^2 - 1", 1 + ulp1, 1 + ulp1, -1.0},
      {"product's low part decides: (1+u)(1-u) - 1", 1 + ulp1, 1 - ulp1, -1.0},
      {"tie below 1 goes to even", 1.0, 1.0, -0x1p-54},
      {"just past the tie below 1", 1.0, 1.0, -(0x1p-54 + 0x1p-80)},
      {"sticky bit far below the last place", 1.0, 1.0, -0x1p-80},
      {"sticky bit past a tie above 1", 1 + 2 * ulp1, 1.0, 0x1p-53 + 0x1p-105},
      {"tie above 1, odd last digit goes up", 1 + ulp1, 1.0, 0x1p-53},
      {"tie above 1, even last digit stays", 1 + 2 * ulp1, 1.0, 0x1p-53},
      {"addend far below the product", 3.0, 5.0, 0x1p-200},
      {"product far below the addend", 0x1p-200, 0x1p-300, 7.0},
      {"product just below the addend's half ulp", 0x1p-27, 0x1p-27 * (1 - ulp1), -1.0},
      {"exact cancellation gives +0", 3.0, 0.1, -(3.0 * 0.1)},
      {"cancellation to the product's rounding error", 0.1, 0.3, -0.03},
      {"exact cancellation of negative terms", -2.0, 0.5, 1.0},
      {"subnormal product, zero addend", 0x1p-537, 0x1p-538, 0.0},
      {"subnormal product rounded at 2^-1074", 0x1.8p-537, 0x1.8p-538, 0.0},
      {"tie at the smallest subnormal goes to even (0)", 0x1p-537, 0x1p-538, 0.0},
      {"underflow to -0 keeps the product's sign", -0x1p-600, 0x1p-600, 0.0},
      {"subnormal addend", 0x1p-520, 0x1p-530, tiny},
      {"subnormal rounds up into the normal range", 0x1.fffffffffffffp-537, 0x1p-485, 0x1p-1023},
      {"overflowing product brought back by the addend", max, 2.0, -max},
      {"overflow of the sum", max, 1.0, max},
      {"zero factor, zeros of both signs", 0.0, -1.0, 0.0},
      {"zero product and -0 addend", -0.0, 1.0, -0.0},
      {"zero factor and finite addend", 0.0, 5.0, -3.5},
      {"infinite factor", inf, 2.0, 1.0},
      {"infinity times zero", inf, 0.0, 1.0},
      {"infinite addend", 2.0, 3.0, -inf},
      {"NaN", nan, 1.0, 1.0},
      {"largest significands", 0x1.fffffffffffffp0, 0x1.fffffffffffffp0, -0x1.ffffffffffffep1},
  };
  for (const Case& c : cases) EXPECT_TRUE(agrees(c.a, c.b, c.c)) << c.what;
}

// xorshift64: the same arguments on every run.
struct Random {
  std::uint64_t s = 0x9e3779b97f4a7c15u;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
  // A finite double with a random sign, significand and exponent in [lo, hi).
  double scaled(int lo, int hi) {
    const double m = 1 + unit();
    const int e = lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo));
    return (next() & 1 ? -1 : 1) * std::ldexp(m, e);
  }
};

TEST(FusedMultiplyAdd, RandomArgumentsAsTheCorrectlyRoundedFma) {
  Random r;
  int failures = 0;
  auto check = [&](double a, double b, double c) {
    if (failures < 10 && !agrees(a, b, c)) {
      ++failures;
      ADD_FAILURE() << agrees(a, b, c).message();
    }
  };
  for (int i = 0; i < 300000; ++i) {
    // The cosine's sizes: arguments up to pi/2, polynomial coefficients.
    check(r.unit() * 1.6, r.scaled(-30, 1), r.scaled(-30, 1));
    // Any finite bits: overflow, underflow and subnormals included.
    double a, b, c;
    do {
      a = from_bits(r.next());
      b = from_bits(r.next());
      c = from_bits(r.next());
    } while (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c));
    check(a, b, c);
    // Near cancellation: c within a few units of -a*b.
    a = r.scaled(-60, 60);
    b = r.scaled(-60, 60);
    c = -(a * b);
    c = from_bits(bits(c) + (r.next() % 9) - 4);
    check(a, b, c);
    // Products near the subnormal range.
    check(r.scaled(-560, -500), r.scaled(-560, -500), r.next() & 1 ? 0.0 : r.scaled(-1075, -1020));
  }
}

}  // namespace
}  // namespace core2d
