// Counts as the messages write them, and the caps the check's messages name.
#include <gtest/gtest.h>

#include "driver/check.hpp"
#include "driver/methods.hpp"

namespace core2d {
namespace {

TEST(Grouped, DigitsInGroupsOfThree) {
  const struct {
    long long n;
    const char* text;
  } cases[] = {{0, "0"},          {999, "999"},           {1000, "1,000"},       {100000, "100,000"},
               {10000000, "10,000,000"}, {123456789012, "123,456,789,012"}, {-1234, "-1,234"}};
  for (const auto& c : cases) EXPECT_EQ(grouped(c.n), c.text) << c.n;
}

TEST(Grouped, TheCapsOfTheMessages) {
  EXPECT_EQ(grouped(kOuterCap), "100,000");
  EXPECT_EQ(grouped(kInnerCap), "10,000,000");
  EXPECT_EQ(kMaxMesh, 100);
}

}  // namespace
}  // namespace core2d
