// The console question and a clean end, on the smallest complete deck.
#include <gtest/gtest.h>

#include "support/decks.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

TEST(Question, AskedWithItsExactBytesAndTheRunEndsWithStatusZero) {
  TempDir dir;
  dir.write("core.dat", read_source_file("examples/small-core.dat"));
  RunResult r = run_core2d(dir, "0\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // One blank from the free-form record, then the 32-character text.
  EXPECT_EQ(r.out, kQuestion);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace core2d::testing
