// Layout processing into an output channel on a real file: every record layout
// of the program against worked examples, the layout rules (slash, reversion,
// end of the values), and the output channel's file mode.
#include "records/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "records/output_channel.hpp"
#include "report/layouts.hpp"

namespace core2d {
namespace {

using core2d::testing::TempDir;
namespace L = core2d::layouts;

// Everything that `write` puts on a fresh channel, as the file holds it after
// the channel is closed.
std::string written(const std::function<void(OutputChannel&)>& write) {
  TempDir dir;
  {
    OutputChannel out(6, dir.file("core.out"));
    write(out);
  }
  return dir.read("core.out");
}

TEST(SystemLayouts, WarningRecordIsAnEmptyLineAndOneBlankBeforeItsText) {
  EXPECT_EQ(written([](OutputChannel& o) { write_layout(o, L::CONVERGENCE_WARNING, {}); }),
            "\r\n <<<<< Warning: Convergence Problems >>>>>\r\n");
}

TEST(SystemLayouts, OuterProgressRecord) {
  EXPECT_EQ(written([](OutputChannel& o) { write_layout(o, L::OUTER_PROGRESS, {3, 0.988}); }),
            "\r\n  External Iteration n.     3 Keff =  0.988000000\r\n");
  // Iteration 100000 of a capped power iteration overflows the five columns.
  EXPECT_EQ(written([](OutputChannel& o) { write_layout(o, L::OUTER_PROGRESS, {100000, 0.0}); }),
            "\r\n  External Iteration n. ***** Keff =  0.000000000\r\n");
}

TEST(SystemLayouts, JacobiPair) {
  const double SPRAD = 0.8;
  // The optimal parameter as the power iteration forms it: 2 / (sqrt(1 - 0.64) + 1).
  const double OMEOPT = 2.0 / (std::sqrt(1.0 - SPRAD * SPRAD) + 1.0);
  EXPECT_EQ(written([&](OutputChannel& o) {
              write_layout(o, L::SPECTRAL_RADIUS, {SPRAD});
              write_layout(o, L::OPTIMAL_PARAMETER, {OMEOPT});
            }),
            "\r\n"
            "  Jacobi matrix spectral radius =  0.800000000\r\n"
            "  Optimal Overrelaxation Parameter =  1.250000000\r\n");
}

TEST(SystemLayouts, FinalBlockIsNineLines) {
  EXPECT_EQ(written([](OutputChannel& o) {
              write_layout(o, L::FINAL_ITERATION, {27, 1.25});
              write_layout(o, L::REACTIVITY, {0.2});
              write_layout(o, L::POWER, {3.0e9});
              write_layout(o, L::FLUX, {2.5e13});
              write_layout(o, L::PEAKING, {1.5});
              write_layout(o, L::TIME, {12.5});
            }),
            "\r\n"
            "  External Iteration number =    27 Keff =  1.250000000\r\n"
            "\r\n"
            "  Reactivity =  0.200000000\r\n"
            "  Total Thermal Power =  3.0000000E+09 W \r\n"
            "  Average Flux =  2.5000000E+13 n/(cm2.s)\r\n"
            "  Radial Peaking Factor =  1.500000000\r\n"
            "\r\n"
            "  Processing time =   12.50 s \r\n");
}

TEST(SystemLayouts, NodeRecords) {
  EXPECT_EQ(written([](OutputChannel& o) { write_layout(o, L::NODE_MAP, {0.5, 1.5, 2.0}); }),
            "  0.5000000E+00  0.1500000E+01  0.2000000E+01\r\n");
  EXPECT_EQ(written([](OutputChannel& o) { write_layout(o, L::NODE_FLUX, {0.5, 1.5, 1.25e-5}); }),
            "  0.5000000E+00  0.1500000E+01  0.1250000E-04\r\n");
}

TEST(LayoutRules, ScaleFactorStartsAtZeroInEveryWrite) {
  // The 1P of the power record must not reach the node record after it.
  EXPECT_EQ(written([](OutputChannel& o) {
              write_layout(o, L::POWER, {3.0e9});
              write_layout(o, L::NODE_MAP, {3.0e9, 1.0, 2.0});
            }),
            "  Total Thermal Power =  3.0000000E+09 W \r\n"
            "  0.3000000E+10  0.1000000E+01  0.2000000E+01\r\n");
}

// E14.7 of a whole number from 1 to 999, worked by hand: " 0.", the digits
// padded with zeros to seven, and the number of digits as the exponent.
std::string e14_7_of_whole(int k) {
  std::string digits = std::to_string(k);
  return " 0." + digits + std::string(7 - digits.size(), '0') + "E+0" + std::to_string(digits.size());
}

TEST(LayoutRules, RepeatGroupRevertsForValuesLeftAndEndsWithoutATrailingBlank) {
  std::vector<Value> values;
  for (int k = 1; k <= 101; ++k) values.emplace_back(static_cast<double>(k));
  std::string got = written([&](OutputChannel& o) { write_layout(o, L::NODE_MAP, values); });

  std::vector<std::string> records;
  for (std::size_t at = 0; at < got.size();) {
    std::size_t end = got.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "the last record has no CR LF";
    records.push_back(got.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(records.size(), 34u);
  for (std::size_t r = 0; r < 33; ++r) {
    ASSERT_EQ(records[r].size(), 45u) << "record " << r + 1;
    const int first = static_cast<int>(3 * r) + 1;
    EXPECT_EQ(records[r],
              " " + e14_7_of_whole(first) + " " + e14_7_of_whole(first + 1) + " " + e14_7_of_whole(first + 2));
  }
  EXPECT_EQ(records[33], " " + e14_7_of_whole(100) + " " + e14_7_of_whole(101));
  EXPECT_EQ(records[33].size(), 30u);
}

TEST(LayoutRules, LayoutWithoutGroupRevertsToItsBeginning) {
  // Values left at the end start a new record at the first item, here the
  // slash, so each pair gets its empty line.
  EXPECT_EQ(written([](OutputChannel& o) { write_layout(o, L::OUTER_PROGRESS, {3, 0.988, 4, 0.5}); }),
            "\r\n  External Iteration n.     3 Keff =  0.988000000\r\n"
            "\r\n  External Iteration n.     4 Keff =  0.500000000\r\n");
}

TEST(LayoutRules, WriteEndsAtADataFieldWithNoValueLeft) {
  // Texts before the empty field are written; the 1X just before it is not,
  // since nothing follows it in the record.
  constexpr Layout kPair = layout(R"#(" A=" I3 " B=" I3 1X " end")#");
  constexpr Layout kSkipThenField = layout(R"#("A" I2 1X I2 " never")#");
  EXPECT_EQ(written([&](OutputChannel& o) { write_layout(o, kPair, {7}); }), " A=  7 B=\r\n");
  EXPECT_EQ(written([&](OutputChannel& o) { write_layout(o, kSkipThenField, {7}); }), "A 7\r\n");
  // The text after the last value is written when the layout has no further field.
  EXPECT_EQ(written([&](OutputChannel& o) { write_layout(o, kPair, {7, -8}); }), " A=  7 B= -8  end\r\n");
  // A layout starting with a slash writes its empty record even with no value.
  EXPECT_EQ(written([](OutputChannel& o) { write_layout(o, L::REACTIVITY, {}); }),
            "\r\n  Reactivity = \r\n");
}

// The output channel's file mode.

TEST(OutputChannelFile, ExistingFileUntouchedUntilTheFirstRecordThenHoldsOnlyThisRunsRecords) {
  TempDir dir;
  const std::string old = "an earlier run's report, longer than what this run writes\r\nsecond line\r\n";
  dir.write("core.out", old);
  {
    OutputChannel out(6, dir.file("core.out"));
    EXPECT_EQ(dir.read("core.out"), old);
    write_layout(out, L::REACTIVITY, {0.2});
  }
  EXPECT_EQ(dir.read("core.out"), "\r\n  Reactivity =  0.200000000\r\n");
}

TEST(OutputChannelFile, FileNeverWrittenKeepsItsContent) {
  TempDir dir;
  const std::string old = "  0.5000000E+00  0.1500000E+01  0.2000000E+01\r\n";
  dir.write("core.pla", old);
  { OutputChannel pla(7, dir.file("core.pla")); }
  EXPECT_EQ(dir.read("core.pla"), old);
}

TEST(OutputChannelFile, MissingFileIsCreatedEmpty) {
  TempDir dir;
  { OutputChannel txt(8, dir.file("core.txt")); }
  EXPECT_TRUE(dir.exists("core.txt"));
  EXPECT_EQ(dir.read("core.txt"), "");
}

TEST(OutputChannelFile, RecordsBeyondOneBufferfulAllReachTheFile) {
  // 3000 node records of 47 bytes each pass through the channel's buffer
  // several times; the file is cut only once, at the first record.
  TempDir dir;
  dir.write("core.txt", std::string(200000, 'x'));
  {
    OutputChannel txt(8, dir.file("core.txt"));
    for (int k = 1; k <= 3000; ++k) write_layout(txt, L::NODE_FLUX, {1.0, 2.0, static_cast<double>(k % 999 + 1)});
  }
  const std::string got = dir.read("core.txt");
  ASSERT_EQ(got.size(), 3000u * 47u);
  for (int k = 1; k <= 3000; ++k) {
    const std::string record = got.substr(static_cast<std::size_t>(k - 1) * 47, 47);
    ASSERT_EQ(record, "  0.1000000E+01  0.2000000E+01 " + e14_7_of_whole(k % 999 + 1) + "\r\n") << "record " << k;
  }
}

}  // namespace
}  // namespace core2d

namespace core2d {
namespace {

// An I field handed a double writes its truncated value when it converts to a
// 32-bit integer and overflows otherwise (never a conversion out of range).
using core2d::testing::TempDir;

TEST(LayoutRules, IntegerFieldGivenADouble) {
  constexpr Layout I5 = layout("I5");
  auto one = [&](double v) {
    TempDir dir;
    {
      OutputChannel o(6, dir.file("f"));
      write_layout(o, I5, {v});
    }
    return dir.read("f");
  };
  EXPECT_EQ(one(42.9), "   42\r\n");
  EXPECT_EQ(one(-7.0), "   -7\r\n");
  EXPECT_EQ(one(std::numeric_limits<double>::quiet_NaN()), "*****\r\n");
  EXPECT_EQ(one(1e10), "*****\r\n");
  EXPECT_EQ(one(-std::numeric_limits<double>::infinity()), "*****\r\n");
}

}  // namespace
}  // namespace core2d
