// Free-form reading and the 80-character text read, through an input channel
// on a real file.
#include "records/free_form.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "base/stop.hpp"
#include "records/input_channel.hpp"

namespace core2d {
namespace {

using core2d::testing::TempDir;

// What a destination holds before the read: a null value, a slash or an early
// end must leave exactly this.
constexpr double kUntouched = 99.0;

// Reads one free-form list of destinations of the given kinds ('i' a 32-bit
// integer, 'd' a double) and returns their contents as doubles.
std::vector<double> read_list(InputChannel& in, const std::string& kinds) {
  std::vector<std::int32_t> ints(kinds.size(), static_cast<std::int32_t>(kUntouched));
  std::vector<double> doubles(kinds.size(), kUntouched);
  std::vector<Destination> dest;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] == 'i')
      dest.emplace_back(ints[k]);
    else
      dest.emplace_back(doubles[k]);
  }
  read_free_form(in, dest);
  std::vector<double> got;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    got.push_back(kinds[k] == 'i' ? static_cast<double>(ints[k]) : doubles[k]);
  return got;
}

double read_one_double(InputChannel& in) { return read_list(in, "d").at(0); }

// The report must name the failure, the channel number and the file name.
void expect_report(const RunStop& stop, const std::string& failure, const std::string& file) {
  std::string report = stop.what();
  EXPECT_NE(report.find(failure), std::string::npos) << report;
  EXPECT_NE(report.find(file), std::string::npos) << report;
  // The channel number, with the file name taken out (a temporary path may
  // hold digits of its own).
  report.erase(report.find(file), file.size());
  EXPECT_TRUE(std::regex_search(report, std::regex("\\b5\\b"))) << report;
}

struct ReadCase {
  const char* name;
  std::string input;
  std::string kinds;
  std::vector<double> expected;
  // The first value of a second read on the channel: shows where the first
  // read left the channel (every case puts 8 on the record after).
  double next = 8.0;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class FreeFormList : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FreeFormList, FillsTheDestinationsAndLeavesTheChannelAtTheNextRecord) {
  const ReadCase& c = GetParam();
  TempDir dir;
  dir.write("deck.dat", c.input);
  InputChannel in(5, dir.file("deck.dat"));
  EXPECT_EQ(read_list(in, c.kinds), c.expected);
  EXPECT_EQ(read_one_double(in), c.next);
}

const double U = kUntouched;

INSTANTIATE_TEST_SUITE_P(
    Rules, FreeFormList,
    ::testing::Values(
        // Separators: blanks, tabs, a comma with or without blanks around it.
        ReadCase{"comma_and_blank", "1.0, 2.0 3.0\n8\n", "ddd", {1, 2, 3}},
        ReadCase{"tabs", "1.0\t2.0\t \t3.0\n8\n", "ddd", {1, 2, 3}},
        ReadCase{"commas_with_blanks", "  1.0 ,2.0 , 3.0,\n8\n", "ddd", {1, 2, 3}},
        // A record end is a blank: the list continues over records.
        ReadCase{"one_per_line", "1.0\n2.0\n3.0\n8\n", "ddd", {1, 2, 3}},
        ReadCase{"split_two_one", "1.0 2.0\n3.0\n8\n", "ddd", {1, 2, 3}},
        // Empty and blank-only records are passed over.
        ReadCase{"blank_records", "\n   \n\t\n1.0\n\n \n2.0 3.0\n\n8\n", "ddd", {1, 2, 3}},
        // Repeat counts.
        ReadCase{"r_star_v", "3*0.5\n8\n", "ddd", {0.5, 0.5, 0.5}},
        ReadCase{"r_star_v_then_value", "2*5 6\n8\n", "iii", {5, 5, 6}},
        ReadCase{"r_star_v_over_records", "2*4.0\n5.0\n8\n", "ddd", {4, 4, 5}},
        ReadCase{"r_star_v_more_than_needed", "5*1.5 7.0\n8\n", "ddd", {1.5, 1.5, 1.5}},
        ReadCase{"r_star_nulls_blank", "2* 3.0\n8\n", "ddd", {U, U, 3}},
        ReadCase{"r_star_nulls_comma", "2*,3.0\n8\n", "ddd", {U, U, 3}},
        // Null values leave their destination as it was.
        ReadCase{"null_between_commas", "1.0,,3.0\n8\n", "ddd", {1, U, 3}},
        ReadCase{"null_with_blanks", "1.0 ,  , 3.0\n8\n", "ddd", {1, U, 3}},
        ReadCase{"null_last", "1.0,2.0,,\n8\n", "ddd", {1, 2, U}},
        // A slash ends the read; the next read starts on the next record.
        ReadCase{"slash_after_blank", "1.0 /\n8\n", "ddd", {1, U, U}},
        ReadCase{"slash_after_value", "1.0/ 5.0 6.0\n8\n", "ddd", {1, U, U}},
        ReadCase{"slash_first", "/ 5.0 6.0 7.0\n8\n", "ddd", {U, U, U}},
        ReadCase{"slash_after_null", "1.0,,/\n8\n", "ddd", {1, U, U}},
        // The rest of the record after the last value is discarded, whether a
        // comment follows or the value ends exactly at the record end.
        ReadCase{"comment_after_values", "1.0 2.0 3.0 4.0 core data, see notes / x\n8\n", "ddd", {1, 2, 3}},
        ReadCase{"comma_comment", "1.0,2.0,3.0,9.0\n8\n", "ddd", {1, 2, 3}},
        ReadCase{"ends_at_record_end", "1.0 2.0\n3.0\n8\n", "ddd", {1, 2, 3}},
        ReadCase{"ends_at_crlf", "1.0 2.0\r\n3.0\r\n8\r\n", "ddd", {1, 2, 3}},
        ReadCase{"ends_before_blank_record", "1 2 3\n\n8\n", "iii", {1, 2, 3}},
        // LF and CR LF read alike.
        ReadCase{"crlf", "1.0\r\n2.0\r\n\r\n3.0\r\n8\r\n", "ddd", {1, 2, 3}},
        // Real forms: E or D exponent in either case, optional sign and point.
        ReadCase{"exponents", "1.5E2 1.5e-2 2.5D1\n8\n", "ddd", {150.0, 0.015, 25.0}},
        ReadCase{"exponents_lower_d", "2.5d+1 -1E0 1.25e+00\n8\n", "ddd", {25.0, -1.0, 1.25}},
        ReadCase{"point_forms", ".5 -5. +.25\n8\n", "ddd", {0.5, -5.0, 0.25}},
        ReadCase{"integer_text_for_double", "7 -3 +2\n8\n", "ddd", {7, -3, 2}},
        ReadCase{"nearest_double", "0.1 1.84e13 77500001280\n8\n", "ddd", {0.1, 1.84e13, 77500001280.0}},
        // Below the smallest subnormal a value underflows to zero; 1e-323 is
        // the subnormal 2 * 2^-1074.
        ReadCase{"underflow_to_zero", "1e-400 0.00001D-320 1000e-326\n8\n", "ddd", {0.0, 0.0, 0x1p-1073}},
        // Integers: signs, leading zeros and the 32-bit limits.
        ReadCase{"integer_limits", "2147483647 -2147483648 +7\n8\n", "iii", {2147483647.0, -2147483648.0, 7}},
        ReadCase{"integer_zeros", "0007 -0 00\n8\n", "iii", {7, 0, 0}},
        // Record 2 of a deck: three doubles, two integers, a double.
        ReadCase{"mixed_deck_record", "100.0  40.0  45.0  10  1  1.5  (side, radii, mesh)\n8\n", "dddiid",
                 {100, 40, 45, 10, 1, 1.5}},
        ReadCase{"mixed_spread", "100.0\n40.0\n45.0\n10\n1\n1.5\n8\n", "dddiid", {100, 40, 45, 10, 1, 1.5}},
        // The console answer: 1 followed by anything after a blank reads as 1.
        ReadCase{"answer_with_words", "1 yes please\n8\n", "i", {1}},
        // A last line without a line feed is still a record.
        ReadCase{"last_line_without_lf", "1 2\n3\n8", "iii", {1, 2, 3}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct FailCase {
  const char* name;
  std::string input;
  std::string kinds;
  const char* failure;  // what the report names
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FreeFormFailure : public ::testing::TestWithParam<FailCase> {};

constexpr const char* kBadValue = "cannot be read";
constexpr const char* kEndOfFile = "end of file";

TEST_P(FreeFormFailure, StopsTheRunWithAReportNamingFailureChannelAndFile) {
  const FailCase& c = GetParam();
  TempDir dir;
  dir.write("deck.dat", c.input);
  InputChannel in(5, dir.file("deck.dat"));
  try {
    read_list(in, c.kinds);
    ADD_FAILURE() << "the read did not stop the run";
  } catch (const RunStop& stop) {
    expect_report(stop, c.failure, dir.file("deck.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FreeFormFailure,
    ::testing::Values(
        // An integer destination takes digits only.
        FailCase{"integer_given_point", "51.0\n", "i", kBadValue},
        FailCase{"integer_given_exponent", "5e1\n", "i", kBadValue},
        FailCase{"integer_given_letter", "5x\n", "i", kBadValue},
        FailCase{"integer_repeat_of_real", "2*1.5\n", "ii", kBadValue},
        FailCase{"integer_one_above_range", "2147483648\n", "i", kBadValue},
        FailCase{"integer_one_below_range", "-2147483649\n", "i", kBadValue},
        FailCase{"integer_far_above_range", "99999999999999999999\n", "i", kBadValue},
        // Letters in a real value.
        FailCase{"real_letters", "abc\n", "d", kBadValue},
        FailCase{"real_trailing_letters", "1.0 2.0abc\n", "dd", kBadValue},
        FailCase{"real_two_points", "1.2.3\n", "d", kBadValue},
        // Beyond the largest double no value can stand for it.
        FailCase{"real_overflow", "1e309\n", "d", kBadValue},
        FailCase{"real_overflow_digits", "-1234e306\n", "d", kBadValue},
        // The second value of a list, after a good first one.
        FailCase{"second_value_bad", "10 51.0\n", "ii", kBadValue},
        // The file ends before every destination is filled.
        FailCase{"empty_file", "", "d", kEndOfFile},
        FailCase{"only_blank_records", "\n  \n\r\n", "d", kEndOfFile},
        FailCase{"list_runs_out", "1.0 2.0\n", "ddd", kEndOfFile},
        FailCase{"list_runs_out_no_lf", "1.0 2.0", "ddd", kEndOfFile}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(FreeForm, ReadsAfterTheLastRecordMeetTheEndOfFile) {
  TempDir dir;
  dir.write("deck.dat", "1.0 2.0");
  InputChannel in(5, dir.file("deck.dat"));
  EXPECT_EQ(read_list(in, "dd"), (std::vector<double>{1.0, 2.0}));
  EXPECT_THROW(read_one_double(in), RunStop);
}

TEST(FreeForm, CrLfSplitAcrossTheChannelBufferIsOneRecordEnd) {
  // The CR of a CR LF lands on the last byte of the first 64 KiB that the
  // channel takes in, its LF on the first byte of the next.  A value ends
  // right before that CR; if the CR were taken as a character the value would
  // be unreadable, and if the LF were taken as a second record end the next
  // read would skip a record.
  constexpr std::size_t kChunk = 1 << 16;
  std::string line = "1";
  line += std::string(kChunk - 1 - 2, ' ');
  line += "2";
  ASSERT_EQ(line.size(), kChunk - 1);
  TempDir dir;
  dir.write("deck.dat", line + "\r\n" + "3\r\n4\r\n");
  InputChannel in(5, dir.file("deck.dat"));
  EXPECT_EQ(read_list(in, "ii"), (std::vector<double>{1, 2}));
  EXPECT_EQ(read_list(in, "i"), (std::vector<double>{3}));
  EXPECT_EQ(read_list(in, "i"), (std::vector<double>{4}));
}

TEST(FreeForm, DescriptorChannelReadsTheAnswerAndIgnoresTheRestOfItsLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text = "1 and then some words\n0\n";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  {
    InputChannel console(0, "standard input", fds[0]);
    EXPECT_EQ(read_list(console, "i"), (std::vector<double>{1}));
    EXPECT_EQ(read_list(console, "i"), (std::vector<double>{0}));
    EXPECT_THROW(read_list(console, "i"), RunStop);
  }
  ::close(fds[0]);
}

// The 80-character text read.

std::string read_text(InputChannel& in) {
  std::string text(InputChannel::kTextLength, '?');
  in.read_text(text.data());
  return text;
}

struct TextCase {
  const char* name;
  std::string record;    // as it stands in the file, record end included
  std::string expected;  // the 80 characters of the buffer
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextRead : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextRead, FillsEightyCharactersAndMovesToTheNextRecord) {
  const TextCase& c = GetParam();
  TempDir dir;
  dir.write("deck.dat", c.record + "8\n");
  InputChannel in(5, dir.file("deck.dat"));
  std::string got = read_text(in);
  ASSERT_EQ(got.size(), 80u);
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(read_one_double(in), 8.0);
}

std::string digits(std::size_t n) {
  std::string s;
  for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('0' + k % 10);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Records, TextRead,
    ::testing::Values(
        TextCase{"hundred_characters", digits(100) + "\n", digits(80)},
        TextCase{"ten_characters", "Small core\n", "Small core" + std::string(70, ' ')},
        TextCase{"empty", "\n", std::string(80, ' ')},
        TextCase{"crlf", "Title\r\n", "Title" + std::string(75, ' ')},
        TextCase{"exactly_eighty", digits(80) + "\r\n", digits(80)},
        // Values in a comment record are text: nothing of them is read.
        TextCase{"holds_values", "1.0 2.0 3.0\n", "1.0 2.0 3.0" + std::string(69, ' ')},
        // A record far longer than the channel's buffer.
        TextCase{"very_long", digits(200000) + "\n", digits(80)}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TextReadRecords, NoBufferPassesOverOneRecordWhateverItHolds) {
  TempDir dir;
  dir.write("deck.dat", "9.0 9.0 9.0\n\nTitle\n7.0");
  InputChannel in(5, dir.file("deck.dat"));
  in.read_text(nullptr);
  in.read_text(nullptr);  // the empty record
  EXPECT_EQ(read_text(in), "Title" + std::string(75, ' '));
  // The last line has no line feed and is still a record.
  EXPECT_EQ(read_text(in), "7.0" + std::string(77, ' '));
  try {
    in.read_text(nullptr);
    ADD_FAILURE() << "a text read past the last record did not stop the run";
  } catch (const RunStop& stop) {
    expect_report(stop, kEndOfFile, dir.file("deck.dat"));
  }
}

TEST(TextReadRecords, FollowsAFreeFormReadOnTheNextRecord) {
  // The deck alternates value records and comment records: a comment follows
  // the line that held the last value, whatever that line held after it.
  TempDir dir;
  dir.write("deck.dat", "1.0\n2.0 rest of line\nComment\n");
  InputChannel in(5, dir.file("deck.dat"));
  EXPECT_EQ(read_list(in, "dd"), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(read_text(in), "Comment" + std::string(73, ' '));
}

}  // namespace
}  // namespace core2d
