// The tridiagonal line solve: hand-worked systems whose every intermediate is
// exact in binary, the reciprocal form of the pivot division, and the stops on
// subscripts outside 1..NDIM.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/stop.hpp"
#include "solvers/solvers.hpp"

namespace core2d {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUntouched = -777.0;  // marks entries the solve must not write

// Seven vectors indexed 1..kLen (entry 0 unused), as the line solver keeps them.
constexpr int kLen = 110;
struct Line {
  std::array<double, kLen + 1> A{}, B{}, C{}, D{}, V{}, ALEF{}, BET{};
  Line() {
    V.fill(kUntouched);
    ALEF.fill(kUntouched);
    BET.fill(kUntouched);
  }
  void solve(std::int32_t NEQ, std::int32_t NDIM) {
    TDMA(A.data(), B.data(), C.data(), D.data(), V.data(), ALEF.data(), BET.data(), NEQ, NDIM);
  }
};

// The rows  2 V1 - V2 = 1,  -2 V1 + 5 V2 - 2 V3 = 1,  -2 V2 + 3 V3 = 1.
// Pivots 2, 4, 2 and reciprocals 0.5, 0.25, 0.5: everything is exact.
Line three_by_three(double a1, double c3) {
  Line l;
  l.A = {0, a1, -2, -2};
  l.B = {0, 2, 5, 3};
  l.C = {0, -1, -2, c3};
  l.D = {0, 1, 1, 1};
  return l;
}

TEST(Tdma, ThreeByThreeGivesOnesExactlyWithItsForwardSweep) {
  for (const std::int32_t NDIM : {3, 101}) {  // NEQ = NDIM is allowed
    Line l = three_by_three(123.0, 6.0);
    l.solve(3, NDIM);
    EXPECT_EQ(l.V[1], 1.0);
    EXPECT_EQ(l.V[2], 1.0);
    EXPECT_EQ(l.V[3], 1.0);
    EXPECT_EQ(l.ALEF[1], -0.5);
    EXPECT_EQ(l.ALEF[2], -0.5);
    EXPECT_EQ(l.ALEF[3], 3.0);  // C(3) times the last reciprocal 0.5
    EXPECT_EQ(l.BET[1], 0.5);
    EXPECT_EQ(l.BET[2], 0.5);
    EXPECT_EQ(l.BET[3], 1.0);
    EXPECT_EQ(l.V[4], kUntouched);
    EXPECT_EQ(l.ALEF[4], kUntouched);
  }
}

TEST(Tdma, CouplingsIntoTheRingAreIgnoredEvenWhenNotANumber) {
  Line l = three_by_three(kNaN, kNaN);
  l.solve(3, 101);
  EXPECT_EQ(l.V[1], 1.0);
  EXPECT_EQ(l.V[2], 1.0);
  EXPECT_EQ(l.V[3], 1.0);
  EXPECT_EQ(l.BET[3], 1.0);
  EXPECT_TRUE(std::isnan(l.ALEF[3]));  // computed, but never read back
}

TEST(Tdma, OneUnknownIsTheRightHandSideTimesTheReciprocal) {
  // 1/49 rounds down, and 49 times it is the double just below 1: a division
  // D/B would give exactly 1.
  ASSERT_NE(49.0 * (1.0 / 49.0), 49.0 / 49.0);
  Line l;
  l.A[1] = kNaN;
  l.B[1] = 49.0;
  l.C[1] = kNaN;
  l.D[1] = 49.0;
  l.solve(1, 101);
  EXPECT_EQ(l.V[1], 0.9999999999999999);
  EXPECT_EQ(l.BET[1], 0.9999999999999999);
  EXPECT_EQ(l.V[2], kUntouched);
  EXPECT_EQ(l.ALEF[2], kUntouched);
  EXPECT_EQ(l.BET[2], kUntouched);
}

TEST(Tdma, SolvesAFullLengthLine) {
  // A diagonally dominant line of the largest length the line solver uses,
  // checked by its residual, row by row.
  constexpr int n = 100;
  Line l;
  for (int i = 1; i <= n; ++i) {
    l.A[i] = -(0.3 + 0.01 * (i % 7));
    l.C[i] = -(0.45 + 0.013 * (i % 5));
    l.B[i] = 1.1 + 0.02 * (i % 3);
    l.D[i] = 10.0 + std::sin(0.1 * i) * 3.0;
  }
  l.solve(n, 101);
  for (int i = 1; i <= n; ++i) {
    double lhs = l.B[i] * l.V[i];
    if (i > 1) lhs += l.A[i] * l.V[i - 1];
    if (i < n) lhs += l.C[i] * l.V[i + 1];
    EXPECT_NEAR(lhs, l.D[i], 1e-12 * std::fabs(l.D[i])) << "row " << i;
  }
  EXPECT_EQ(l.V[n + 1], kUntouched);
}

// The run stops with the array, the subscript's position, its value and the
// violated bound.
std::string stop_text(const char* array, long long value, int bound) {
  return "subscript out of bounds: array " + std::string(array) + ", subscript 1 has value " +
         std::to_string(value) + ", bound " + std::to_string(bound);
}

template <class F>
std::string stop_of(F&& f) {
  try {
    f();
  } catch (const RunStop& stop) {
    return stop.what();
  }
  return "(no stop)";
}

TEST(Tdma, DeclaredLengthBelowOneStopsAtTheFirstAccess) {
  Line l = three_by_three(0, 0);
  EXPECT_EQ(stop_of([&] { l.solve(3, 0); }), stop_text("B", 1, 0));
  EXPECT_EQ(l.ALEF[1], kUntouched);
  EXPECT_EQ(l.BET[1], kUntouched);
}

TEST(Tdma, MoreUnknownsThanTheDeclaredLengthStopInTheForwardSweep) {
  // Rows 1..3 are eliminated; row 4 is beyond NDIM = 3 and nothing is written
  // there.
  Line l = three_by_three(0, -1);
  l.A[4] = -1;
  l.B[4] = 2;
  l.D[4] = 1;
  EXPECT_EQ(stop_of([&] { l.solve(4, 3); }), stop_text("B", 4, 3));
  EXPECT_EQ(l.BET[3], 1.0);
  EXPECT_EQ(l.ALEF[4], kUntouched);
  EXPECT_EQ(l.BET[4], kUntouched);
  EXPECT_EQ(l.V[3], kUntouched);  // no back substitution
}

TEST(Tdma, FewerThanOneUnknownStopsAtTheBackSubstitution) {
  for (const std::int32_t NEQ : {0, -3}) {
    Line l = three_by_three(0, 0);
    EXPECT_EQ(stop_of([&] { l.solve(NEQ, 101); }), stop_text("V", NEQ, 1));
    // The first row is still eliminated.
    EXPECT_EQ(l.ALEF[1], -0.5);
    EXPECT_EQ(l.BET[1], 0.5);
    EXPECT_EQ(l.ALEF[2], kUntouched);
    EXPECT_EQ(l.V[1], kUntouched);
  }
}

}  // namespace
}  // namespace core2d
