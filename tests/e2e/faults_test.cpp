// Faults a user can reach, run on the built binary: output files that cannot
// be opened or written, lines of several megabytes, indices beyond the 32-bit
// range or beyond the flux arrays.  (Decks that end early, decks of random
// bytes and node indices outside 1..101 are in deck_test.cpp.)  A stop must end
// the run with status 2 (never a signal, never a hang: the harness kills a run
// after its timeout) and a report on standard error that names the failure and
// where it happened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/deck.hpp"
#include "support/decks.hpp"
#include "support/method_param.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

constexpr int kStopped = 2;

// The small reflected core of the examples (10 x 10 nodes, pitch 10 cm), with
// its head and node part open to change.
std::string deck(const std::string& record2 = "100.0  40.0  45.0  10  1  1.5",
                 const std::string& node_part = "0\n") {
  return "Small reflected core\n" + record2 +
         "\nCore: DIFCOR SIGCOR ANICOR\n1.5  0.012  0.0168\n"
         "Reflector: DIFREF SIGREF\n1.2  0.003\nIndividually given nodes: NSPEC\n" +
         node_part;
}

// True when `text` holds `term` as a whole: not as part of a longer number or
// word ("bound 1" is not in "bound 101").
bool names(const std::string& text, const std::string& term) {
  std::string escaped;
  for (char c : term) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return std::regex_search(text, std::regex("(^|[^0-9A-Za-z])" + escaped + "($|[^0-9A-Za-z])"));
}

void expect_stop(const RunResult& r, const std::vector<std::string>& terms) {
  EXPECT_EQ(r.status, kStopped) << "stderr: " << r.err;
  for (const std::string& t : terms) EXPECT_TRUE(names(r.err, t)) << "report lacks \"" << t << "\": " << r.err;
}

// The records of a file: each must end with CR LF.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a record without its end: \"" << text.substr(start) << "\"";
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Opening the channels.

struct OpenCase {
  const char* file;
  int channel;
};

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

// A directory in place of a file cannot be opened for records.  Channels open
// in the order 5, 6, 7, 8, so the stop comes before any later file exists and
// before the question.
TEST_P(OpenFailure, ADirectoryInPlaceOfTheFileStopsAtTheOpen) {
  const OpenCase c = GetParam();
  TempDir dir;
  dir.write("core.dat", deck());
  std::filesystem::remove(dir.file(c.file));
  std::filesystem::create_directory(dir.file(c.file));
  RunResult r = run_core2d(dir, "0\n");
  expect_stop(r, {"open", "channel " + std::to_string(c.channel), c.file});
  EXPECT_EQ(r.out, "");
  const char* later[] = {"core.out", "core.pla", "core.txt"};
  for (int ch = c.channel + 1; ch <= 8; ++ch) EXPECT_FALSE(dir.exists(later[ch - 6])) << later[ch - 6];
}

INSTANTIATE_TEST_SUITE_P(Channels, OpenFailure,
                         ::testing::Values(OpenCase{"core.out", 6}, OpenCase{"core.txt", 8}),
                         [](const auto& info) { return std::string("channel") + std::to_string(info.param.channel); });

// ---------------------------------------------------------------------------
// A write that fails.

// core.out on a full device: the run stops naming channel 6 and core.out, and
// the node records already written to core.pla and core.txt stay there whole.
// They are all written before the final block reaches the console, so when
// the console shows that block both files must hold every node record.  A
// 4 x 4 mesh keeps core.out short, so that (as the records are gathered
// before they go to the file) the failure can show as late as the final block.
TEST(WriteFailure, FullDeviceForCoreOutKeepsTheOtherFilesRecords) {
  TempDir dir;
  dir.write("core.dat", deck("40.0  15.0  18.0  4  3  1.2"));
  ASSERT_EQ(::symlink("/dev/full", dir.file("core.out").c_str()), 0);
  RunResult r = run_core2d(dir, "1\n");
  expect_stop(r, {"write", "channel 6", "core.out"});

  const bool node_pass_done = r.out.find("Reactivity = ") != std::string::npos;
  // Node (I, J) sits at X = 10 I - 5, Y = 10 J - 5 cm; I runs slowest.
  // Each value takes 1X and an E14.7 field, whose first column is blank for a
  // value that is not negative.
  const char* position[] = {"  0.5000000E+01", "  0.1500000E+02", "  0.2500000E+02", "  0.3500000E+02"};
  const std::regex field(R"( ( 0|-0)\.[0-9]{7}(E[+-][0-9]{2}|[+-][0-9]{3}))");
  for (const char* file : {"core.pla", "core.txt"}) {
    SCOPED_TRACE(file);
    std::vector<std::string> recs = records(dir.read(file));
    if (node_pass_done) {
      EXPECT_EQ(recs.size(), 16u);
    }
    EXPECT_LE(recs.size(), 16u);
    for (std::size_t k = 0; k < recs.size() && k < 16; ++k) {
      const std::string& rec = recs[k];
      ASSERT_EQ(rec.size(), 45u) << "record " << k + 1 << ": " << rec;
      EXPECT_EQ(rec.substr(0, 15), position[k / 4]) << "record " << k + 1;
      EXPECT_EQ(rec.substr(15, 15), position[k % 4]) << "record " << k + 1;
      EXPECT_TRUE(std::regex_match(rec.substr(30), field)) << "record " << k + 1 << ": " << rec;
    }
  }
}

// ---------------------------------------------------------------------------
// Lines of several megabytes.

std::string without_time(const std::string& out) { return out.substr(0, out.find(" Processing time")); }

// A comment record and the text behind a value record's last value may be of
// any length: the run reads and writes what it would without them.  A value
// itself of that length is no value of the destination's kind.
TEST(LongLines, CommentAndTrailingTextOfMegabytesAreIgnored) {
  const std::string huge(5 << 20, 'x');
  TempDir plain;
  plain.write("core.dat", deck());
  RunResult base = run_core2d(plain, "0\n");
  ASSERT_EQ(base.status, 0) << base.err;

  const std::string long_comment = huge + "\n" + deck().substr(deck().find('\n') + 1);
  const std::string long_tail = deck("100.0  40.0  45.0  10  1  1.5 " + huge);
  for (const std::string* d : {&long_comment, &long_tail}) {
    SCOPED_TRACE(d == &long_comment ? "comment record" : "text behind the values");
    TempDir dir;
    dir.write("core.dat", *d);
    RunResult r = run_core2d(dir, "0\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("core.pla"), plain.read("core.pla"));
    EXPECT_EQ(dir.read("core.txt"), plain.read("core.txt"));
    EXPECT_EQ(without_time(dir.read("core.out")), without_time(plain.read("core.out")));
  }
}

TEST(LongLines, ValueOfMegabytesCannotBeRead) {
  TempDir dir;
  // NMESH written with five million digits: far outside the 32-bit range.
  dir.write("core.dat", deck("100.0  40.0  45.0  " + std::string(5 << 20, '7') + "  1  1.5"));
  RunResult r = run_core2d(dir, "0\n");
  expect_stop(r, {"cannot be read", "channel 5", "core.dat"});
  EXPECT_EQ(r.out, "");  // a fault in the deck head comes before the question
}

// A deck that never ends, and one far larger than any deck: the reader stops
// at the deck size limit, with the file, the line and the limit, whether the
// program runs or checks the deck.
TEST(DeckSizeLimit, ADeckThatNeverEndsStops) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir.file("core.dat"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
    SCOPED_TRACE(args.empty() ? "run" : "--check");
    const RunResult r = run_core2d(dir, "0\n", args, 30);
    expect_stop(r, {"core.dat", "line 1", "record 1", std::to_string(kDeckSizeLimit) + " bytes"});
    EXPECT_EQ(r.out, "");  // no question: the stop comes in the deck head
  }
}

TEST(DeckSizeLimit, ADeckOfManyLinesStopsOnTheLineAtTheLimit) {
  // Node records by the hundred thousand, 20 bytes each: the limit falls on
  // the line that holds its offset.
  std::string text = deck("100.0  40.0  45.0  10  1  1.5", "2000000\nI J DIFF SIGMA ANISIF\n");
  while (text.size() <= kDeckSizeLimit + 1000) text += "5 5 1.4 0.011 0.017\n";
  const long long line = std::count(text.begin(), text.begin() + kDeckSizeLimit, '\n') + 1;
  TempDir dir;
  dir.write("core.dat", text);
  RunResult r = run_core2d(dir, "0\n", 60);
  expect_stop(r, {"core.dat", "line " + std::to_string(line), std::to_string(kDeckSizeLimit) + " bytes"});
  r = run_core2d(dir, "", {"--check"}, 60);
  expect_stop(r, {"core.dat", "line " + std::to_string(line), std::to_string(kDeckSizeLimit) + " bytes"});
  EXPECT_EQ(r.out, "");
}

// ---------------------------------------------------------------------------
// Indices outside the arrays.

// An index beyond the 32-bit range is no integer at all: the value report,
// not the bounds diagnostic.
TEST(NodeIndex, BeyondThirtyTwoBitsCannotBeRead) {
  for (const char* node : {"2147483648 5", "5 -2147483649"}) {
    SCOPED_TRACE(node);
    TempDir dir;
    dir.write("core.dat", deck("100.0  40.0  45.0  10  1  1.5",
                               "1\nI J DIFF SIGMA ANISIF\n" + std::string(node) + " 1.4 0.011 0.017\n"));
    RunResult r = run_core2d(dir, "0\n");
    expect_stop(r, {"cannot be read", "channel 5", "core.dat"});
    EXPECT_EQ(r.out, kQuestion);
  }
}

// With 101 nodes a side the flux arrays' ring index 102 stops the first inner
// solve, whichever method runs it.
class MeshTooLarge : public ::testing::TestWithParam<Method> {};

TEST_P(MeshTooLarge, RingIndexBeyondTheFluxArraysStopsTheFirstInnerSolve) {
  TempDir dir;
  dir.write("core.dat", deck("100.0  40.0  45.0  101  " + std::to_string(GetParam().number) + "  1.5"));
  RunResult r = run_core2d(dir, "0\n");
  expect_stop(r, {"PHI", "value 102", "bound 101"});
  EXPECT_EQ(r.out, kQuestion);
}

INSTANTIATE_TEST_SUITE_P(, MeshTooLarge, ::testing::ValuesIn(methods()), method_name);

}  // namespace
}  // namespace core2d::testing
