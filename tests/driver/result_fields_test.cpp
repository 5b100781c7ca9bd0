// The table of a run's scalar results: each figure that core.out prints reads
// back as core.out prints it, the others against their definitions computed
// here from the printed figures and the node files, and the Jacobi figures
// exist exactly for the methods that report them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "driver/result_fields.hpp"
#include "solvers/methods.hpp"
#include "support/decks.hpp"
#include "support/method_param.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

// The text core.out prints after `label`, up to the record's end.
std::string printed_after(const std::string& out, const std::string& label) {
  const std::size_t at = out.rfind(label);
  if (at == std::string::npos) return {};
  const std::size_t from = at + label.size();
  return out.substr(from, out.find('\r', from) - from);
}

// A figure in the notation the table gives, as a Fortran edit descriptor
// would print it: F with `d` decimals, or 1P E with `d` mantissa decimals.
std::string formatted(double v, FigureFormat f) {
  char text[64];
  if (f.notation == 'F') std::snprintf(text, sizeof text, "%.*f", f.decimals, v);
  if (f.notation == 'E') std::snprintf(text, sizeof text, "%.*E", f.decimals, v);
  return text;
}

class ResultFieldsTest : public ::testing::TestWithParam<Method> {};

TEST_P(ResultFieldsTest, EachFigureMatchesTheRecordsAndFilesOfItsRun) {
  const Method& m = GetParam();
  const MemoryRun r =
      run_in_memory(with_method(read_source_file("examples/small-core.dat"), std::to_string(m.number)), "0\n");
  ASSERT_TRUE(r.outcome.completed);
  const auto figure = [&](std::string_view key) { return find_result_field(key)->value(r); };

  // Printed figures: the text after each record's label.
  const struct {
    const char* key;
    const char* label;
  } printed[] = {
      {"keff", "Keff = "},
      {"reactivity", "Reactivity = "},
      {"power", "Total Thermal Power = "},
      {"average_flux", "Average Flux = "},
      {"peaking_factor", "Radial Peaking Factor = "},
      {"spectral_radius", "Jacobi matrix spectral radius = "},
      {"optimal_omega", "Optimal Overrelaxation Parameter = "},
  };
  for (const auto& p : printed) {
    SCOPED_TRACE(p.key);
    const ResultField& f = *find_result_field(p.key);
    const std::string text = printed_after(r.out, p.label);
    if (f.group == FigureGroup::jacobi && !m.spectral_radius) {
      EXPECT_FALSE(figure(p.key).has_value());
      EXPECT_EQ(text, "");
      continue;
    }
    ASSERT_TRUE(figure(p.key).has_value());
    std::istringstream words(text);
    std::string number;
    words >> number;
    EXPECT_EQ(formatted(*figure(p.key), f.format()), number);
    // The field's columns on its line hold the number, right-justified.
    const std::size_t at = r.out.rfind(p.label);
    const std::size_t line = r.out.rfind('\n', at) + 1;
    const std::string field = r.out.substr(line + static_cast<std::size_t>(f.format().column),
                                           static_cast<std::size_t>(f.format().width));
    EXPECT_EQ(field.substr(field.find_first_not_of(' ')), number);
  }

  // The processing time is the record's value, not the clock's difference
  // (which is rarely a whole number of hundredths).
  {
    std::istringstream words(printed_after(r.out, "Processing time = "));
    std::string number;
    words >> number;
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(*figure("processing_time"), std::stod(number));
  }

  // The counts against the records: a progress record for every sweep but
  // the one that converges, which ends its solve without one (no solve of
  // this deck reaches the cap).
  long long records = 0;
  for (std::size_t at = 0; (at = r.out.find("Internal Iteration n.", at)) != std::string::npos; ++at) ++records;
  const double outer = std::stod(printed_after(r.out, "External Iteration number = "));
  EXPECT_EQ(*figure("outer_iterations"), outer);
  EXPECT_EQ(*figure("inner_sweeps"), static_cast<double>(records) + outer);
  EXPECT_EQ(*figure("outer_converged"), 1.0);
  EXPECT_EQ(*figure("inner_capped"), 0.0);

  // The power densities: their quotient is the peaking factor the report
  // prints, and the average is the power over the core cylinder, 365.76 cm high.
  const double rcore = r.storage->RCORE;
  EXPECT_EQ(*figure("power_density_average"), *figure("power") / (((r.storage->PI * rcore) * rcore) * 365.76));
  EXPECT_EQ(*figure("power_density_max") / *figure("power_density_average"), *figure("peaking_factor"));

  // The core area: the nodes core.pla marks as class 2, times DELTA^2.
  std::istringstream pla(r.pla);
  double x, y, cls;
  long long core = 0;
  while (pla >> x >> y >> cls) core += cls == 2.0;
  EXPECT_EQ(*figure("core_area"), static_cast<double>(core) * (r.DELTA * r.DELTA));
}

INSTANTIATE_TEST_SUITE_P(, ResultFieldsTest, ::testing::ValuesIn(methods()), method_name);

TEST(ResultFields, KeysAreUniqueAndEachPrintedFigureNamesANumberField) {
  std::set<std::string_view> keys;
  for (const ResultField& f : result_fields()) {
    EXPECT_TRUE(keys.insert(f.key).second) << f.key;
    EXPECT_EQ(find_result_field(f.key), &f);
    if (f.printed) {
      EXPECT_NE(f.format().notation, 0) << f.key;
    }
  }
  EXPECT_EQ(find_result_field("no_such_figure"), nullptr);
}

TEST(ResultFields, ProcessingTimeIsTheRecordsValue) {
  // Two readings 0.03 s apart whose difference in doubles is not 0.03.
  RunOptions o;
  int reading = 0;
  o.clock = [&reading] { return reading++ == 0 ? ClockReading{10, 0, 0, 1} : ClockReading{10, 0, 0, 4}; };
  const MemoryRun r = run_in_memory(read_source_file("examples/small-core.dat"), "0\n", o);
  ASSERT_TRUE(r.outcome.completed);
  ASSERT_NE(r.outcome.TPROC, 0.03);
  EXPECT_EQ(*find_result_field("processing_time")->value(r), 0.03);
  EXPECT_NE(r.out.find("Processing time =    0.03 s"), std::string::npos);
  // The last line of core.out holds the time in the field's columns.
  const FigureFormat f = find_result_field("processing_time")->format();
  const std::size_t end = r.out.rfind("\r\n");
  const std::size_t line = r.out.rfind('\n', end - 1) + 1;
  EXPECT_EQ(r.out.substr(line + static_cast<std::size_t>(f.column), static_cast<std::size_t>(f.width)), "   0.03");
}

}  // namespace
}  // namespace core2d::testing
