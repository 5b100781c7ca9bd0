// Whole runs on the example decks, every output compared byte for byte with
// the expected files in tests/e2e/golden (processing time masked).
#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.hpp"
#include "support/decks.hpp"

namespace core2d::testing {
namespace {

struct GoldenCase {
  const char* name;    // directory under tests/e2e/golden
  const char* deck;    // example deck
  const char* method;  // METHOD put into record 2, or nullptr to keep the deck's
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }


class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, EveryOutputMatchesByteForByte) {
  const GoldenCase& c = GetParam();
  std::string deck = read_source_file(c.deck);
  if (c.method != nullptr) deck = with_method(deck, c.method);
  TempDir dir;
  dir.write("core.dat", deck);
  RunResult r = run_core2d(dir, "1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string golden = std::string("tests/e2e/golden/") + c.name + "/";
  EXPECT_EQ(mask_time(r.out), read_source_file(golden + "console"));
  EXPECT_EQ(mask_time(dir.read("core.out")), read_source_file(golden + "core.out"));
  EXPECT_EQ(dir.read("core.pla"), read_source_file(golden + "core.pla"));
  EXPECT_EQ(dir.read("core.txt"), read_source_file(golden + "core.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    ExampleDecks, Golden,
    ::testing::Values(GoldenCase{"small-jacobi", "examples/small-core.dat", nullptr},
                      GoldenCase{"small-gseid", "examples/small-core.dat", "2"},
                      GoldenCase{"small-sor", "examples/small-core.dat", "3"},
                      GoldenCase{"small-lor", "examples/small-core.dat", "4"},
                      GoldenCase{"pwr-core", "examples/pwr-core.dat", nullptr}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

}  // namespace
}  // namespace core2d::testing
