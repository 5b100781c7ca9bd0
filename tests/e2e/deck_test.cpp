// The input deck end to end, on the built program: complete decks in their
// different spellings, and every way a deck or the answer can stop a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/decks.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {


// A small reflected core, 10 x 10 nodes, Gauss-Seidel; records 1 to 6.
std::string deck_head(const std::string& record2 = "100.0  40.0  45.0  10  2  1.5\n") {
  return "Small reflected core: SIDE RCORE RREFL NMESH METHOD OMEGA\n" + record2 +
         "Core: DIFCOR SIGCOR ANICOR\n"
         "1.5  0.012  0.0168\n"
         "Reflector: DIFREF SIGREF\n"
         "1.2  0.003\n";
}

// Records 7 onwards: NSPEC, then (when given) the comment and node records.
std::string node_part(const std::string& nspec, const std::string& nodes = "") {
  std::string s = "Individually given nodes: NSPEC\n" + nspec;
  if (!nodes.empty()) s += "Nodes: I J DIFF SIGMA ANISIF\n" + nodes;
  return s;
}

const std::string kPlainDeck = deck_head() + node_part("0\n");

// The files a run leaves, with the processing time taken out of core.out (it
// is a clock reading and differs from run to run).
struct Outputs {
  std::string out, pla, txt;
  bool operator==(const Outputs&) const = default;
};

Outputs outputs_of(const TempDir& dir) {
  std::istringstream in(dir.read("core.out"));
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("Processing time") == std::string::npos) out += line + "\n";
  return {out, dir.read("core.pla"), dir.read("core.txt")};
}

Outputs plain_deck_outputs() {
  static const Outputs outputs = [] {
    TempDir dir;
    dir.write("core.dat", kPlainDeck);
    RunResult r = run_core2d(dir, "0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    return outputs_of(dir);
  }();
  return outputs;
}

struct CompleteCase {
  const char* name;
  std::string deck;
  // The deck describes the plain deck's problem, so every output file must
  // come out byte for byte the same.
  bool same_problem;
};

void PrintTo(const CompleteCase& c, std::ostream* os) { *os << c.name; }

class CompleteDeck : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteDeck, RunsToTheEndAskingOnlyTheQuestion) {
  const CompleteCase& c = GetParam();
  TempDir dir;
  dir.write("core.dat", c.deck);
  RunResult r = run_core2d(dir, "0\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kQuestion);
  EXPECT_EQ(r.err, "");
  // One node record of 45 characters and CR LF per node of the 10 x 10 mesh.
  EXPECT_EQ(dir.read("core.pla").size(), 100u * 47u);
  EXPECT_EQ(dir.read("core.txt").size(), 100u * 47u);
  if (c.same_problem) {
    const Outputs got = outputs_of(dir);
    const Outputs want = plain_deck_outputs();
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.pla, want.pla);
    EXPECT_EQ(got.txt, want.txt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, CompleteDeck,
    ::testing::Values(
        CompleteCase{"plain", kPlainDeck, true},
        // Record 2 as six lines of one value: the comment record 3 is then the
        // line after the sixth value.
        CompleteCase{"values_one_per_line", deck_head("100.0\n40.0\n45.0\n10\n2\n1.5\n") + node_part("0\n"), true},
        // Commas, tabs, blank lines before a value record, a comment behind the
        // last value, exponents.
        CompleteCase{"commas_tabs_blank_lines_comments",
                     "Title\n"
                     "\n   \n"
                     "1.0E2,\t40.0 ,45.0\n"
                     "10, 2  1.5D0   side radii mesh method omega / (cm)\n"
                     "Core\n"
                     "1.5 , 0.012 , 0.0168, core data\n"
                     "Reflector\n"
                     "\n"
                     "12.0d-1 3.0e-3\n" +
                         node_part("0 none\n"),
                     true},
        CompleteCase{"crlf_and_no_final_lf",
                     "Title\r\n100.0 40.0 45.0 10 2 1.5\r\nCore\r\n1.5 0.012 0.0168\r\nReflector\r\n"
                     "1.2 0.003\r\nNodes\r\n0",
                     true},
        // Comment records may be empty or longer than 80 characters.
        CompleteCase{"empty_and_long_comments",
                     "\n100.0 40.0 45.0 10 2 1.5\n" + std::string(300, 'c') +
                         "\n1.5 0.012 0.0168\n\n1.2 0.003\n\n0\n",
                     true},
        // NSPEC 0 ends the deck: whatever follows is never read.
        CompleteCase{"lines_after_nspec_zero_ignored", kPlainDeck + "not a number 51.0 / ,,\n\x01\x02\n", true},
        CompleteCase{"negative_nspec_ends_the_deck", deck_head() + node_part("-3\n") + "garbage\n", true},
        // Nodes between NMESH+1 and 101 are stored but outside the mesh.
        CompleteCase{"nodes_outside_the_mesh",
                     deck_head() + node_part("3\n", "11 1 9.0 9.0 9.0\n101 101 1.0 1.0 1.0\n5 101 2.0 2.0 2.0\n"),
                     true},
        // The node records' values may also be spread over lines, and lines
        // after the last node record are ignored.
        CompleteCase{"node_records_spread",
                     deck_head() + node_part("2\n", "11\n1\n9.0\n9.0\n9.0\n101 101, 1.0\n1.0 1.0\nleft over text\n"),
                     true},
        // A different problem: nodes inside the mesh change the results.
        CompleteCase{"nodes_inside_the_mesh",
                     deck_head() + node_part("2\n", "5 5 1.4 0.011 0.017\n1 10 1.2 0.003 0.0\n"), false}),
    [](const ::testing::TestParamInfo<CompleteCase>& info) { return std::string(info.param.name); });

TEST(DeckEffect, NodesInsideTheMeshChangeTheResults) {
  // Guards the comparison above: a deck that differs must not compare equal.
  TempDir dir;
  dir.write("core.dat", deck_head() + node_part("1\n", "5 5 1.4 0.011 0.017\n"));
  ASSERT_EQ(run_core2d(dir, "0\n").status, 0);
  const Outputs got = outputs_of(dir);
  EXPECT_NE(got.pla, plain_deck_outputs().pla);
  EXPECT_NE(got.out, plain_deck_outputs().out);
}

// Failures.  Every stopped run is made over output files that an earlier run
// left; none of the stops below comes after the first record, so the files
// must keep their content byte for byte.

const std::string kOldOut = "\r\n  Reactivity =  0.012345678\r\n";
const std::string kOldPla = "  0.5000000E+00  0.1500000E+01  0.2000000E+01\r\n";
const std::string kOldTxt = "  0.5000000E+00  0.1500000E+01  0.1234567E+14\r\n";

void leave_old_outputs(const TempDir& dir) {
  dir.write("core.out", kOldOut);
  dir.write("core.pla", kOldPla);
  dir.write("core.txt", kOldTxt);
}

void expect_old_outputs(const TempDir& dir) {
  EXPECT_EQ(dir.read("core.out"), kOldOut);
  EXPECT_EQ(dir.read("core.pla"), kOldPla);
  EXPECT_EQ(dir.read("core.txt"), kOldTxt);
}

// The stop report, wherever on the console it went, without the question.
std::string report_of(const RunResult& r) {
  std::string s = r.out + r.err;
  std::size_t q = s.find(kQuestion);
  if (q != std::string::npos) s.erase(q, kQuestion.size());
  return s;
}

bool names_number(const std::string& report, long long n) {
  return std::regex_search(report, std::regex("(^|[^0-9A-Za-z-])" + std::to_string(n) + "($|[^0-9A-Za-z])"));
}

constexpr const char* kEndOfFile = "end of file";
constexpr const char* kBadValue = "cannot be read";

struct StopCase {
  const char* name;
  std::optional<std::string> deck;  // none: no core.dat at all
  std::string answer;
  bool question_asked;
  const char* failure;
  bool names_deck_channel;  // the report names channel 5 and core.dat
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class DeckStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(DeckStop, ReportsTheFailureAndLeavesEarlierOutputs) {
  const StopCase& c = GetParam();
  TempDir dir;
  leave_old_outputs(dir);
  if (c.deck) dir.write("core.dat", *c.deck);
  RunResult r = run_core2d(dir, c.answer, 30);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, -1) << "killed by a signal";
  EXPECT_EQ(r.out.find(kQuestion) != std::string::npos, c.question_asked) << r.out;
  if (c.question_asked) {
    EXPECT_EQ(r.out.rfind(kQuestion, 0), 0u) << "the question comes first";
  }
  const std::string report = report_of(r);
  EXPECT_NE(report.find(c.failure), std::string::npos) << report;
  if (c.names_deck_channel) {
    EXPECT_NE(report.find("core.dat"), std::string::npos) << report;
    EXPECT_TRUE(names_number(report, 5)) << report;
  }
  expect_old_outputs(dir);
  // A missing deck is created empty by the open.
  EXPECT_TRUE(dir.exists("core.dat"));
  if (!c.deck) {
    EXPECT_EQ(dir.read("core.dat"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DeckStop,
    ::testing::Values(
        StopCase{"missing_core_dat", std::nullopt, "0\n", false, kEndOfFile, true},
        StopCase{"empty_core_dat", "", "0\n", false, kEndOfFile, true},
        StopCase{"only_a_title", "Title\n", "0\n", false, kEndOfFile, true},
        // A record missing at the end of the deck head: before the question.
        StopCase{"head_ends_before_record_6",
                 "Title\n100.0 40.0 45.0 10 2 1.5\nCore\n1.5 0.012 0.0168\nReflector\n", "0\n", false,
                 kEndOfFile, true},
        StopCase{"record_2_short_of_omega", "Title\n100.0 40.0 45.0 10 2\nCore\n", "0\n", false, kBadValue,
                 true},
        StopCase{"record_6_short_of_a_value",
                 "Title\n100.0 40.0 45.0 10 2 1.5\nCore\n1.5 0.012 0.0168\nReflector\n1.2\n", "0\n", false,
                 kEndOfFile, true},
        // A record missing in the individual-node part: after the question.
        StopCase{"no_record_7", deck_head(), "0\n", true, kEndOfFile, true},
        StopCase{"no_nspec", deck_head() + "Individually given nodes: NSPEC\n", "0\n", true, kEndOfFile, true},
        StopCase{"no_node_comment", deck_head() + node_part("1\n"), "0\n", true, kEndOfFile, true},
        StopCase{"one_node_record_of_two", deck_head() + node_part("2\n", "5 5 1.4 0.011 0.017\n"), "0\n", true,
                 kEndOfFile, true},
        StopCase{"node_record_short_of_a_value", deck_head() + node_part("1\n", "5 5 1.4 0.011\n"), "0\n", true,
                 kEndOfFile, true},
        // Values that are not of the required kind.
        StopCase{"nmesh_given_51_point_0", deck_head("100.0 40.0 45.0 51.0 2 1.5\n") + node_part("0\n"), "0\n",
                 false, kBadValue, true},
        StopCase{"nmesh_given_5e1", deck_head("100.0 40.0 45.0 5e1 2 1.5\n") + node_part("0\n"), "0\n", false,
                 kBadValue, true},
        StopCase{"letters_in_side", deck_head("1OO.0 40.0 45.0 10 2 1.5\n") + node_part("0\n"), "0\n", false,
                 kBadValue, true},
        StopCase{"nspec_given_1_point_0", deck_head() + node_part("1.0\n"), "0\n", true, kBadValue, true},
        StopCase{"node_index_given_3_point_5", deck_head() + node_part("1\n", "3.5 5 1.4 0.011 0.017\n"), "0\n",
                 true, kBadValue, true},
        // The console answer, read by the same rules from standard input.
        StopCase{"no_answer", kPlainDeck, "", true, kEndOfFile, false},
        StopCase{"answer_not_an_integer", kPlainDeck, "yes\n", true, kBadValue, false},
        StopCase{"answer_1_point_0", kPlainDeck, "1.0\n", true, kBadValue, false}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A node index outside 1..101 stops the run after the question with a report
// naming the array DIFF, the subscript's position, its value and the bound.
struct IndexCase {
  const char* name;
  std::string nodes;  // the node records
  int position;       // 1 for I, 2 for J
  long long value;
  int bound;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class NodeIndexStop : public ::testing::TestWithParam<IndexCase> {};

TEST_P(NodeIndexStop, NamesArrayPositionValueAndBound) {
  const IndexCase& c = GetParam();
  TempDir dir;
  leave_old_outputs(dir);
  const int records = static_cast<int>(std::count(c.nodes.begin(), c.nodes.end(), '\n'));
  dir.write("core.dat", deck_head() + node_part(std::to_string(records) + "\n", c.nodes));
  RunResult r = run_core2d(dir, "0\n", 30);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, -1) << "killed by a signal";
  EXPECT_EQ(r.out.rfind(kQuestion, 0), 0u) << "the question comes before the node records";
  const std::string report = report_of(r);
  EXPECT_NE(report.find("DIFF"), std::string::npos) << report;
  // The position as a word or as a number; with the value and the bound, the
  // report holds each figure as often as these three need it.
  const char* ordinal = c.position == 1 ? "first" : "second";
  std::vector<long long> figures = {c.value, c.bound};
  if (report.find(ordinal) == std::string::npos) figures.push_back(c.position);
  std::vector<long long> found;
  const std::regex number("(^|[^0-9A-Za-z-])(-?[0-9]+)");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), number); it != std::sregex_iterator(); ++it)
    found.push_back(std::stoll((*it)[2].str()));
  for (long long f : figures) {
    auto at = std::find(found.begin(), found.end(), f);
    ASSERT_NE(at, found.end()) << "the report does not name " << f << ": " << report;
    found.erase(at);
  }
  expect_old_outputs(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, NodeIndexStop,
    ::testing::Values(IndexCase{"i_below", "0 5 1.0 1.0 1.0\n", 1, 0, 1},
                      IndexCase{"i_above", "102 5 1.0 1.0 1.0\n", 1, 102, 101},
                      IndexCase{"j_below", "5 -3 1.0 1.0 1.0\n", 2, -3, 1},
                      IndexCase{"j_above", "5 102 1.0 1.0 1.0\n", 2, 102, 101},
                      // Both outside: J is checked first, and J's bound is
                      // named even when I breaks the other bound.
                      IndexCase{"i_below_j_above", "0 102 1.0 1.0 1.0\n", 2, 102, 101},
                      IndexCase{"i_above_j_below", "102 0 1.0 1.0 1.0\n", 2, 0, 1},
                      IndexCase{"extreme_j", "7 -2147483648 1.0 1.0 1.0\n", 2, -2147483648LL, 1},
                      // A good record first; the second one stops the run.
                      IndexCase{"second_record", "3 3 1.4 0.011 0.017\n200 4 1.0 1.0 1.0\n", 1, 200, 101}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

TEST(DeckOutputs, CompletedRunReplacesEarlierFilesAndAFaultyRerunLeavesThem) {
  TempDir dir;
  // Earlier content longer than this run's: nothing of it may survive.
  dir.write("core.pla", std::string(100000, 'x'));
  dir.write("core.dat", kPlainDeck);
  ASSERT_EQ(run_core2d(dir, "0\n").status, 0);
  const std::string out = dir.read("core.out"), pla = dir.read("core.pla"), txt = dir.read("core.txt");
  EXPECT_EQ(pla.size(), 100u * 47u);
  EXPECT_EQ(pla.find('x'), std::string::npos);
  EXPECT_EQ(outputs_of(dir), plain_deck_outputs());

  // The second run stops after the question, before its first record.
  dir.write("core.dat", deck_head() + node_part("1\n", "0 0 1.0 1.0 1.0\n"));
  RunResult r = run_core2d(dir, "1\n");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(dir.read("core.out"), out);
  EXPECT_EQ(dir.read("core.pla"), pla);
  EXPECT_EQ(dir.read("core.txt"), txt);
}

// A mesh of no node writes no node record: a completed run still leaves
// core.pla and core.txt of its own, empty, and none of an earlier run's.
TEST(DeckOutputs, CompletedRunWithoutNodesEmptiesEarlierNodeFiles) {
  for (const char* nmesh : {"0", "-5"}) {
    SCOPED_TRACE(std::string("NMESH ") + nmesh);
    TempDir dir;
    leave_old_outputs(dir);
    dir.write("core.dat", deck_head("100.0  40.0  45.0  " + std::string(nmesh) + "  2  1.5\n") + node_part("0\n"));
    RunResult r = run_core2d(dir, "0\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("core.pla"));
    EXPECT_TRUE(dir.exists("core.txt"));
    EXPECT_EQ(dir.read("core.pla"), "");
    EXPECT_EQ(dir.read("core.txt"), "");
    EXPECT_EQ(dir.read("core.out").rfind(" GS Internal Iteration n.      1 Max. Error =  0.0000000E+00\r\n", 0), 0u);
  }
}

TEST(ChannelFailure, AFileThatCannotBeOpenedStopsTheRunBeforeTheQuestion) {
  // A directory in the place of a file cannot be opened as one.  The files are
  // opened in channel order, so an output file opened before the failing one
  // keeps its content.
  struct Case {
    const char* file;
    int channel;
  };
  for (const Case& c : {Case{"core.dat", 5}, Case{"core.pla", 7}}) {
    TempDir dir;
    leave_old_outputs(dir);
    if (std::string(c.file) != "core.dat") dir.write("core.dat", kPlainDeck);
    std::filesystem::remove(dir.file(c.file));
    std::filesystem::create_directory(dir.file(c.file));
    RunResult r = run_core2d(dir, "0\n", 30);
    EXPECT_NE(r.status, 0) << c.file;
    EXPECT_NE(r.status, -1) << c.file;
    EXPECT_EQ(r.out, "") << c.file << ": the question comes after the files are open";
    const std::string report = report_of(r);
    EXPECT_NE(report.find("open"), std::string::npos) << report;
    EXPECT_NE(report.find(c.file), std::string::npos) << report;
    EXPECT_TRUE(names_number(report, c.channel)) << report;
    EXPECT_EQ(dir.read("core.out"), kOldOut);
  }
}

TEST(ChannelFailure, AWriteThatFailsStopsTheRunWithAReport) {
  // core.out leads to a device on which every write fails for want of space.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  TempDir dir;
  dir.write("core.dat", kPlainDeck);
  std::filesystem::create_symlink("/dev/full", dir.file("core.out"));
  RunResult r = run_core2d(dir, "0\n", 30);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, -1) << "killed by a signal";
  const std::string report = report_of(r);
  EXPECT_NE(report.find("write"), std::string::npos) << report;
  EXPECT_NE(report.find("core.out"), std::string::npos) << report;
  EXPECT_TRUE(names_number(report, 6)) << report;
}

TEST(DeckRandom, RandomBytesGetAReportAndANonZeroExit) {
  // Random bytes, and random bytes after a good deck head: the run must stop
  // with a report, never crash or hang.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(byte(gen));
    for (const std::string& deck : {noise, deck_head() + node_part("1\n", noise)}) {
      TempDir dir;
      leave_old_outputs(dir);
      dir.write("core.dat", deck);
      RunResult r = run_core2d(dir, "0\n", 30);
      EXPECT_NE(r.status, 0) << "seed " << seed;
      EXPECT_NE(r.status, -1) << "seed " << seed << ": killed by a signal or the time limit";
      EXPECT_FALSE(report_of(r).empty()) << "seed " << seed;
      expect_old_outputs(dir);
    }
  }
}

}  // namespace
}  // namespace core2d::testing
