// Renderings of single fields, against the worked examples of the record layouts and hand-worked
// cases.
#include "records/field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace core2d {
namespace {

std::string I(int w, std::int32_t v) {
  std::string s(static_cast<std::size_t>(w), '?');
  render_integer(s.data(), w, v);
  return s;
}
std::string F(int w, int d, double v) {
  std::string s(static_cast<std::size_t>(w), '?');
  render_fixed(s.data(), w, d, v);
  return s;
}
std::string E(int w, int d, int k, double v) {
  std::string s(static_cast<std::size_t>(w), '?');
  render_exponent(s.data(), w, d, k, v);
  return s;
}

TEST(Field, IntegerExamples) {
  EXPECT_EQ(I(5, 100000), "*****");
  EXPECT_EQ(I(6, 1000000), "******");
  EXPECT_EQ(I(6, -5), "    -5");
  EXPECT_EQ(I(5, 0), "    0");
  EXPECT_EQ(I(6, 999999), "999999");
  EXPECT_EQ(I(6, -99999), "-99999");
  EXPECT_EQ(I(6, -100000), "******");
}

struct RealCase {
  const char* layout;  // the field as a layout writes it, for the failure message
  int w, d, k;
  bool exponent;
  double value;
  const char* expected;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.layout << " of " << c.value; }

class RealField : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealField, RendersToTheColumn) {
  const RealCase& c = GetParam();
  std::string got = c.exponent ? E(c.w, c.d, c.k, c.value) : F(c.w, c.d, c.value);
  EXPECT_EQ(got, c.expected) << c.layout << " of " << c.value;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, RealField,
    ::testing::Values(
        // Ties go to even on the exact binary value; 0.615 is held just below.
        RealCase{"F7.2", 7, 2, 0, false, 0.615, "   0.61"},
        RealCase{"F7.2", 7, 2, 0, false, 0.125, "   0.12"},
        RealCase{"F7.2", 7, 2, 0, false, 0.375, "   0.38"},
        RealCase{"F12.9", 12, 9, 0, false, 1.25, " 1.250000000"},
        RealCase{"F12.9", 12, 9, 0, false, -0.0125, "-0.012500000"},
        RealCase{"F12.9", 12, 9, 0, false, 12.5, "12.500000000"},
        RealCase{"F12.9", 12, 9, 0, false, -12.5, "************"},
        RealCase{"F12.9", 12, 9, 0, false, -9.5, "-9.500000000"},
        // Rounds to 10.000000000: no column is left for the sign.
        RealCase{"F12.9", 12, 9, 0, false, -9.9999999996, "************"},
        RealCase{"F7.2", 7, 2, 0, false, 12.5, "  12.50"},
        RealCase{"F7.2", 7, 2, 0, false, 1.0e4, "*******"},
        RealCase{"F7.2", 7, 2, 0, false, -998.0, "-998.00"},
        RealCase{"F7.2", 7, 2, 0, false, 9999.994, "9999.99"},
        RealCase{"F7.2", 7, 2, 0, false, 9999.996, "*******"},
        // A negative processing time (a run over midnight) overflows from
        // 1000.00 seconds on: the sign takes the column.
        RealCase{"F7.2", 7, 2, 0, false, -999.994, "-999.99"},
        RealCase{"F7.2", 7, 2, 0, false, -999.996, "*******"},
        RealCase{"F7.2", 7, 2, 0, false, -0.25, "  -0.25"},
        // A negative value below 1 in a field with one spare column: no "0".
        RealCase{"F6.4", 6, 4, 0, false, -0.5, "-.5000"},
        RealCase{"F12.9", 12, 9, 0, false, 0.0, " 0.000000000"},
        RealCase{"F12.9", 12, 9, 0, false, -0.0, " 0.000000000"},
        RealCase{"F7.2", 7, 2, 0, false, 0.0, "   0.00"},
        RealCase{"F12.9", 12, 9, 0, false, kNaN, "         NaN"},
        RealCase{"F12.9", 12, 9, 0, false, kInf, "    Infinity"},
        RealCase{"F12.9", 12, 9, 0, false, -kInf, "   -Infinity"},
        RealCase{"F7.2", 7, 2, 0, false, -kInf, "   -Inf"},
        RealCase{"F8.2", 8, 2, 0, false, kInf, "Infinity"},
        RealCase{"F2.1", 2, 1, 0, false, kNaN, "**"},
        RealCase{"E14.7", 14, 7, 0, true, 1.25e-5, " 0.1250000E-04"},
        RealCase{"E14.7", 14, 7, 0, true, -1.0, "-0.1000000E+01"},
        RealCase{"E14.7", 14, 7, 0, true, 345.0, " 0.3450000E+03"},
        RealCase{"1P E14.7", 14, 7, 1, true, 1.5e15, " 1.5000000E+15"},
        RealCase{"1P E14.7", 14, 7, 1, true, -1.5e15, "-1.5000000E+15"},
        RealCase{"1P E14.7", 14, 7, 1, true, 3.0e9, " 3.0000000E+09"},
        RealCase{"1P E14.7", 14, 7, 1, true, 2.5e13, " 2.5000000E+13"},
        RealCase{"E14.7", 14, 7, 0, true, 1e-101, " 0.1000000-100"},
        RealCase{"E14.7", 14, 7, 0, true, 1e-100, " 0.1000000E-99"},
        // Just below 1, rounding up at seven digits: the carry reaches the exponent.
        RealCase{"E14.7", 14, 7, 0, true, 0.99999999, " 0.1000000E+01"},
        RealCase{"1P E14.7", 14, 7, 1, true, 9.999999996, " 1.0000000E+01"},
        // Exact ties at the eighth significant digit go to the even digit.
        RealCase{"E14.7", 14, 7, 0, true, 12345675.0, " 0.1234568E+08"},
        RealCase{"E14.7", 14, 7, 0, true, 12345665.0, " 0.1234566E+08"},
        RealCase{"1P E14.7", 14, 7, 1, true, 123456785.0, " 1.2345678E+08"},
        // 1.00000005 is held just below the tie, so it rounds down.
        RealCase{"E14.7", 14, 7, 0, true, 1.00000005, " 0.1000000E+01"},
        RealCase{"E14.7", 14, 7, 0, true, 0.0, " 0.0000000E+00"},
        RealCase{"1P E14.7", 14, 7, 1, true, 0.0, " 0.0000000E+00"},
        RealCase{"1P E14.7", 14, 7, 1, true, -0.0, " 0.0000000E+00"},
        RealCase{"E14.7", 14, 7, 0, true, kNaN, " NaN          "},
        RealCase{"E14.7", 14, 7, 0, true, -kInf, " -Infinity    "},
        RealCase{"E14.7", 14, 7, 0, true, 1.7976931348623157e308, " 0.1797693+309"},
        RealCase{"E14.7", 14, 7, 0, true, -4.9406564584124654e-324, "-0.4940656-323"},
        // A negative value fills all fourteen columns: no room for the "0".
        RealCase{"E13.7", 13, 7, 0, true, -1.0, "-.1000000E+01"},
        RealCase{"E12.7", 12, 7, 0, true, -1.0, "************"}));

}  // namespace
}  // namespace core2d
