// The input channel's size limit: a read that needs the byte at the limit's
// offset stops, everything before it reads as without a limit, and an input
// that ends at the limit ends as usual.  Both backends, on an input that spans
// several of the channel's buffers.
#include "records/input_channel.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/stop.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

constexpr long long kRecords = 30000;
constexpr std::size_t kRecordBytes = 6;  // "12345\n"

// Reads 80-character text records until a stop; how many were read and the
// stop.
struct Reading {
  long long records = 0;
  std::optional<RunStop> stop;
};

Reading read_records(InputChannel& in) {
  Reading r;
  try {
    for (;;) {
      char text[InputChannel::kTextLength];
      in.read_text(text);
      EXPECT_EQ(std::string(text, 5), "12345");
      ++r.records;
    }
  } catch (const RunStop& stop) {
    r.stop = stop;
  }
  return r;
}

class InputLimit : public ::testing::TestWithParam<bool> {};

TEST_P(InputLimit, StopsAtTheFirstBytePastTheLimitAndNotBefore) {
  std::string input;
  for (long long k = 0; k < kRecords; ++k) input += "12345\n";
  TempDir dir;
  dir.write("deck.dat", input);
  const bool in_memory = GetParam();

  struct Case {
    std::size_t limit;
    long long records;     // read before the stop
    RunStop::Kind kind;
    long long line;        // the line the stop names
  };
  const Case cases[] = {
      // The limit at a record's end: the next record's first byte is past it.
      {10000 * kRecordBytes, 10000, RunStop::Kind::InputLimit, 10001},
      // One byte short of the last record's line feed.
      {kRecords * kRecordBytes - 1, kRecords - 1, RunStop::Kind::InputLimit, kRecords},
      // The input ends at the limit: the end of the file, as without one.
      {kRecords * kRecordBytes, kRecords, RunStop::Kind::EndOfFile, kRecords},
      {0, kRecords, RunStop::Kind::EndOfFile, kRecords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::optional<InputChannel> in;
    if (in_memory) in.emplace(5, "deck.dat", std::string_view(input));
    else in.emplace(5, dir.file("deck.dat"));
    in->set_limit(c.limit);
    const Reading r = read_records(*in);
    EXPECT_EQ(r.records, c.records);
    ASSERT_TRUE(r.stop.has_value());
    EXPECT_EQ(r.stop->kind, c.kind) << r.stop->what();
    EXPECT_EQ(r.stop->line, c.line) << r.stop->what();
    if (c.kind == RunStop::Kind::InputLimit) {
      EXPECT_NE(std::string(r.stop->what()).find("at most " + std::to_string(c.limit) + " bytes"), std::string::npos)
          << r.stop->what();
      EXPECT_EQ(std::string(kind_name(r.stop->kind)), "input-limit");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, InputLimit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "memory" : "file"; });

}  // namespace
}  // namespace core2d::testing
