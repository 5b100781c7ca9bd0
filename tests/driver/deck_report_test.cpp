// The reports of a deck that cannot be read, word for word: the failure, the
// channel and file, the deck line (or, at the end of the file, the deck's
// last line), the record and the value being read.  The line numbers below
// are counted by hand on each deck.
#include <gtest/gtest.h>

#include <string>

#include "base/stop.hpp"
#include "driver/deck.hpp"
#include "driver/memory_run.hpp"

namespace core2d::testing {
namespace {

const std::string kHead =
    "Title\n"                      // 1
    "100.0 40.0 45.0 10 2 1.5\n"   // 2
    "Core: DIFCOR SIGCOR ANICOR\n" // 3
    "1.5 0.012 0.0168\n"           // 4
    "Reflector\n"                  // 5
    "1.2 0.003\n";                 // 6

struct ReportCase {
  const char* name;
  std::string deck;
  std::string report;  // after "core2d: "
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class DeckReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DeckReport, NamesTheLineRecordAndValue) {
  const ReportCase& c = GetParam();
  const MemoryRun r = run_in_memory(c.deck, "0\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.outcome.stop_report(), c.report);
}

const char* const kRecord2 = "record 2: SIDE RCORE RREFL NMESH METHOD OMEGA";

INSTANTIATE_TEST_SUITE_P(
    Decks, DeckReport,
    ::testing::Values(
        // The case: OMEGA left out, so the next comment is read for it.
        ReportCase{"omega_missing", "Title\n100.0 40.0 45.0 10 2\nCore: DIFCOR SIGCOR ANICOR\n1.5 0.012 0.0168\n",
                   std::string("a value that cannot be read on channel 5 (file core.dat), line 3 (") + kRecord2 +
                       ", reading OMEGA): \"Core:\"; record 2 began on line 2 and OMEGA was sought on line 3: if a "
                       "value is missing before it, the reader took the next line for it"},
        ReportCase{"nmesh_with_a_point", "Title\n100.0 40.0 45.0 10.0 2 1.5\n",
                   std::string("a value that cannot be read on channel 5 (file core.dat), line 2 (") + kRecord2 +
                       ", reading NMESH): \"10.0\""},
        // Record 2 spread over lines: the line of the value, not of the record.
        ReportCase{"method_on_its_own_line", "Title\n100.0\n40.0\n45.0\n10\nGS\n1.5\n",
                   std::string("a value that cannot be read on channel 5 (file core.dat), line 6 (") + kRecord2 +
                       ", reading METHOD): \"GS\"; record 2 began on line 2 and METHOD was sought on line 6: if a "
                       "value is missing before it, the reader took the next line for it"},
        ReportCase{"repeat_count_of_a_bad_value", "Title\n100.0 40.0 45.0 10 2 1.5\nCore\n3*abc\n",
                   "a value that cannot be read on channel 5 (file core.dat), line 4 (record 4: DIFCOR SIGCOR "
                   "ANICOR, reading DIFCOR): \"3*abc\""},
        ReportCase{"empty_deck", "",
                   "end of file during a read on channel 5 (file core.dat), which is empty (record 1: a comment "
                   "line)"},
        ReportCase{"only_blank_lines", "\n\n",
                   "end of file during a read on channel 5 (file core.dat), after the last line, 2 (record 2: SIDE "
                   "RCORE RREFL NMESH METHOD OMEGA, reading SIDE)"},
        // The end of the file is told as the deck's last line, whether or
        // not that line ends with a line feed, CR LF or LF.
        ReportCase{"comment_5_missing", "Title\n100.0 40.0 45.0 10 2 1.5\nCore\n1.5 0.012 0.0168\n",
                   "end of file during a read on channel 5 (file core.dat), after the last line, 4 (record 5: a "
                   "comment line)"},
        ReportCase{"sigref_missing_no_final_lf", "Title\n100.0 40.0 45.0 10 2 1.5\nCore\n1.5 0.012 0.0168\nR\n1.2",
                   "end of file during a read on channel 5 (file core.dat), after the last line, 6 (record 6: DIFREF "
                   "SIGREF, reading SIGREF)"},
        ReportCase{"nspec_missing_crlf", "T\r\n100.0 40.0 45.0 10 2 1.5\r\nC\r\n1.5 0.012 0.0168\r\nR\r\n1.2 0.003\r\nN\r\n",
                   "end of file during a read on channel 5 (file core.dat), after the last line, 7 (record 8: NSPEC, "
                   "reading NSPEC)"},
        ReportCase{"nspec_given_1_point_0", kHead + "Nodes\n1.0\n",
                   "a value that cannot be read on channel 5 (file core.dat), line 8 (record 8: NSPEC, reading "
                   "NSPEC): \"1.0\""},
        ReportCase{"comment_9_missing", kHead + "Nodes\n1\n",
                   "end of file during a read on channel 5 (file core.dat), after the last line, 8 (record 9: a "
                   "comment line)"},
        ReportCase{"second_node_record_missing", kHead + "Nodes\n2\nI J DIFF SIGMA ANISIF\n3 3 1.5 0.012 0.0168\n",
                   "end of file during a read on channel 5 (file core.dat), after the last line, 10 (record 11: I J "
                   "DIFF SIGMA ANISIF, reading I)"},
        ReportCase{"node_sigma_unreadable", kHead + "Nodes\n2\nI J\n3 3 1.5 0.012 0.0168\n4 4 1.5 x 0.0168\n",
                   "a value that cannot be read on channel 5 (file core.dat), line 11 (record 11: I J DIFF SIGMA "
                   "ANISIF, reading SIGMA): \"x\""},
        // An index stop names the node record's line; here the record starts
        // on line 11 and its J stands on line 12.
        ReportCase{"node_index_outside", kHead + "Nodes\n2\nI J\n3 3 1.5 0.012 0.0168\n5\n102 1 1 1\n",
                   "core.dat:11: the node record's J = 102 is outside 1 to 101 (array DIFF, subscript 2 has value "
                   "102, bound 101)"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(DeckReport, TheConsoleReportsStayAsTheyWere) {
  const std::string deck = kHead + "Nodes\n0\n";
  EXPECT_EQ(run_in_memory(deck, "").outcome.stop_report(),
            "end of file during a read on the console (standard input)");
  EXPECT_EQ(run_in_memory(deck, "yes\n").outcome.stop_report(),
            "a value that cannot be read on the console (standard input): \"yes\"");
}

TEST(DeckReport, TheStopCarriesLineAndRecord) {
  // A front end (the deck check, a web page) points at the line itself.
  const std::string deck = "Title\n100.0 40.0 45.0 10 2\nCore: DIFCOR SIGCOR ANICOR\n";
  InputChannel in(5, "core.dat", std::string_view(deck));
  try {
    read_deck(in);
    FAIL() << "the deck was read";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.kind, RunStop::Kind::BadValue);
    EXPECT_EQ(stop.line, 3);
    EXPECT_EQ(stop.record, 2);
  }
  const std::string short_deck = kHead + "Nodes\n";
  InputChannel in2(5, "core.dat", std::string_view(short_deck));
  try {
    read_deck(in2);
    FAIL() << "the deck was read";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.kind, RunStop::Kind::EndOfFile);
    EXPECT_EQ(stop.line, 7);
    EXPECT_EQ(stop.record, 8);
  }
}

}  // namespace
}  // namespace core2d::testing
