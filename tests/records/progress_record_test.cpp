// The fixed-form record writer against the general layout writer: for every
// inner progress layout and a wide spread of values, both must write the very
// same bytes.
#include "records/progress_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "records/output_channel.hpp"

namespace core2d {
namespace {

// Layouts of the fixed form, as the run's inner progress records have them,
// and one of another form.
namespace layouts {
constexpr Layout JACOBI_PROGRESS = layout(R"#(" Jacobi Internal Iteration n. " I6 " Max. Error = " E14.7)#");
constexpr Layout GSEID_PROGRESS = layout(R"#(" GS Internal Iteration n. " I6 " Max. Error = " E14.7)#");
constexpr Layout SOR_PROGRESS = layout(R"#(" SOR Internal Iteration n. " I6 " Max. Error = " E14.7)#");
constexpr Layout LOR_PROGRESS = layout(R"#(" LOR Internal Iteration n. " I6 " Max. Error = " E14.7)#");
constexpr Layout OUTER_PROGRESS = layout(R"#(/ 1X " External Iteration n. " I5 " Keff = " F12.9)#");
constexpr Layout POWER = layout(R"#(1X " Total Thermal Power = " 1P E14.7 " W ")#");
constexpr Layout CONVERGENCE_WARNING = layout(R"#(/ 1X "<<<<< Warning: Convergence Problems >>>>>")#");
}  // namespace layouts

struct Written {
  std::string fixed, general;
};

// Writes every (ITIN, ERRMAX) pair once through each writer, to two files.
Written write_both(const Layout& layout, const std::vector<std::int32_t>& ints, const std::vector<double>& reals) {
  testing::TempDir dir;
  const FixedRecord form = fixed_record(layout);
  EXPECT_TRUE(form.valid);
  {
    OutputChannel fixed(9, dir.file("fixed"));
    OutputChannel general(9, dir.file("general"));
    for (std::size_t k = 0; k < reals.size(); ++k) {
      const std::int32_t i = ints[k % ints.size()];
      write_fixed_record(fixed, form, i, reals[k]);
      write_layout(general, layout, {i, reals[k]});
    }
  }
  return {dir.read("fixed"), dir.read("general")};
}

// The first record where the two outputs part, for the failure message.
std::string first_difference(const Written& w) {
  std::size_t k = 0;
  while (k < w.fixed.size() && k < w.general.size() && w.fixed[k] == w.general[k]) ++k;
  const std::size_t newline = w.general.rfind('\n', k);
  const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
  auto record = [start](const std::string& text) { return text.substr(std::min(start, text.size()), 66); };
  return "general: [" + record(w.general) + "]\nfixed:   [" + record(w.fixed) + "]";
}

const std::vector<std::int32_t> kIterations = {1,       2,        9,        10,         99999, 100000, 999999,  1000000,
                                               1234567, 10000000, 10000001, 2147483647, -1,    -99999, -100000, 0};

TEST(FixedRecord, TakesItsFormFromTheProgressLayouts) {
  for (const Layout* layout :
       {&layouts::JACOBI_PROGRESS, &layouts::GSEID_PROGRESS, &layouts::SOR_PROGRESS, &layouts::LOR_PROGRESS}) {
    const FixedRecord f = fixed_record(*layout);
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.iw, 6);
    EXPECT_EQ(f.ew, 14);
    EXPECT_EQ(f.ed, 7);
    EXPECT_EQ(f.middle, " Max. Error = ");
  }
  EXPECT_EQ(fixed_record(layouts::JACOBI_PROGRESS).head, " Jacobi Internal Iteration n. ");
  // Anything else is not this form.
  EXPECT_FALSE(fixed_record(layouts::OUTER_PROGRESS).valid);
  EXPECT_FALSE(fixed_record(layouts::POWER).valid);
  EXPECT_FALSE(fixed_record(layouts::CONVERGENCE_WARNING).valid);
  EXPECT_FALSE(fixed_record(layout(R"("a" I6 "b" F14.7)")).valid);
  EXPECT_FALSE(fixed_record(layout(R"("a" I6 "b" 1P E14.7)")).valid);
}

// A worked record: internal iteration 12 of JACOBI with a maximum error of
// 345.0.
TEST(FixedRecord, WritesTheWorkedJacobiRecord) {
  testing::TempDir dir;
  {
    OutputChannel out(9, dir.file("r"));
    write_fixed_record(out, fixed_record(layouts::JACOBI_PROGRESS), 12, 345.0);
  }
  EXPECT_EQ(dir.read("r"), " Jacobi Internal Iteration n.     12 Max. Error =  0.3450000E+03\r\n");
}

TEST(FixedRecord, MatchesTheLayoutWriterOnSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {
      0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0,
      -1.0, 0.9999999499999999, 0.99999995, 0.9999999500000001, 9999999.5, 9999999.499999999,
      // Exact ties at the seventh digit, both ways of the even rule.
      1234567.5, 1234568.5, 0.5, 2.5, 1.25e-5, 12345675.0, 1.0000005, 100000050.0,
      // The ends of the double range, subnormals and the three-digit exponents.
      std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(), 4.9e-320, 1e-99, 1e-100, 1e-101, 9.99999949e-100, 1e99, 1e100,
      9.9999995e98, 1e300, -1e-300, 1e-16, 1e-15, 1e28, 1e29, 1e22, 1e23, 123456789012345678.0,
      // Powers of ten and their neighbours.
      1e7, std::nextafter(1e7, 0.0), std::nextafter(1e7, 1e8), 1e6, std::nextafter(1e6, 0.0), 0.1, 0.3, 345.0};
  for (const Layout* layout :
       {&layouts::JACOBI_PROGRESS, &layouts::GSEID_PROGRESS, &layouts::SOR_PROGRESS, &layouts::LOR_PROGRESS}) {
    const Written w = write_both(*layout, kIterations, values);
    EXPECT_EQ(w.fixed, w.general) << first_difference(w);
  }
}

// Random doubles over the whole range of exponents and of bit patterns, and
// random maximum errors in the range an inner solve prints.
TEST(FixedRecord, MatchesTheLayoutWriterOnRandomValues) {
  std::mt19937_64 rng(2024);
  std::vector<double> values;
  for (int k = 0; k < 200000; ++k) values.push_back(std::bit_cast<double>(rng()));
  std::uniform_real_distribution<double> exponent(-20.0, 30.0);
  for (int k = 0; k < 200000; ++k) {
    const double x = std::pow(10.0, exponent(rng));
    values.push_back(k % 5 == 0 ? -x : x);
  }
  // Values with few significant digits, where halfway cases are frequent.
  for (int k = 0; k < 100000; ++k)
    values.push_back(static_cast<double>(rng() % 100000000) / static_cast<double>(1u << (rng() % 30)));
  std::vector<std::int32_t> ints;
  for (int k = 0; k < 997; ++k) ints.push_back(static_cast<std::int32_t>(rng() % 20000000) - 1000000);
  const Written w = write_both(layouts::SOR_PROGRESS, ints, values);
  EXPECT_EQ(w.fixed, w.general) << first_difference(w);
}

}  // namespace
}  // namespace core2d
