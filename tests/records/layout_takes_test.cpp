// The values a record of a layout takes, as checked when a record is written
// with write_record: a call with the wrong number or kinds of items does not
// compile, so these checks stand in for calls that cannot be written.
#include <gtest/gtest.h>

#include <cstdint>

#include "records/layout.hpp"
#include "records/output_channel.hpp"
#include "report/layouts.hpp"

namespace core2d {
namespace {

using std::int32_t;

inline constexpr Layout kGroups = layout(R"#(2(I3 2(F5.1)) "x" E9.2)#");
inline constexpr Layout kText = layout(R"#(/ 1X "no data")#");

static_assert(layout_takes(kGroups).count == 7);
static_assert(layout_accepts<int32_t, double, double, int32_t, double, double, double>(kGroups));
static_assert(!layout_accepts<int32_t, double, double, int32_t, double, double>(kGroups));  // one short
static_assert(!layout_accepts<double, double, double, int32_t, double, double, double>(kGroups));  // kind
static_assert(layout_accepts<>(kText) && !layout_accepts<double>(kText));

// The system's own records.
static_assert(layout_accepts<int32_t, double>(layouts::INNER_PROGRESS));
static_assert(!layout_accepts<double, double>(layouts::INNER_PROGRESS));
static_assert(layout_accepts<int32_t, double>(layouts::OUTER_PROGRESS));
static_assert(!layout_accepts<int32_t>(layouts::OUTER_PROGRESS));
static_assert(layout_accepts<double, double, double>(layouts::NODE_MAP));
static_assert(!layout_accepts<double, double>(layouts::NODE_FLUX));
static_assert(layout_accepts<>(layouts::QUESTION) && layout_accepts<>(layouts::CONVERGENCE_WARNING));

TEST(LayoutTakes, QuestionRecordIsOneBlankThenTheText) {
  std::string console;
  {
    OutputChannel ch(0, "console", console);
    write_record<layouts::QUESTION>(ch);
  }
  EXPECT_EQ(console, "  Video printing ? (1=yes; 0=no) \r\n");
}

}  // namespace
}  // namespace core2d
