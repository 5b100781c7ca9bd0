// The text of a range, the one every front end shows beside a deck value and
// the check writes in its findings.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "driver/deck_schema.hpp"

namespace core2d::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RangeText, WritesEachShapeOfRange) {
  using Range = DeckField::Range;
  const struct {
    Range range;
    const char* text;
  } cases[] = {
      {{0, true, kInf, false}, "> 0"},
      {{0, false, kInf, false}, "≥ 0"},
      {{-kInf, false, 2, true}, "< 2"},
      {{-kInf, false, 2, false}, "≤ 2"},
      {{1, false, 100, false}, "1 to 100"},          // whole numbers, not %g's 1e+02
      {{0, true, 2, true}, "0 < value < 2"},
      {{0, false, 2, true}, "0 ≤ value < 2"},
      {{0.1, true, 1e20, false}, "0.1 < value ≤ 1e+20"},  // shortest digits that read back
      {{-kInf, false, kInf, false}, "any"},
  };
  for (const auto& c : cases) EXPECT_EQ(range_text(c.range), c.text);
  EXPECT_EQ(range_text({0, true, 2, true}, "OMEGA"), "0 < OMEGA < 2");
}

TEST(RangeText, NamesTheSchemasRanges) {
  EXPECT_EQ(range_text(find_deck_field("NMESH")->range), "1 to 100");
  EXPECT_EQ(range_text(find_deck_field("OMEGA")->range, "OMEGA"), "0 < OMEGA < 2");
  EXPECT_EQ(range_text(find_deck_field("SIDE")->range), "> 0");
  EXPECT_EQ(range_text(find_deck_field("SIGCOR")->range), "≥ 0");
}

}  // namespace
}  // namespace core2d::testing
