// The typed result of a run in memory: the history of the outer iterations
// against the records core.out prints, the structured stop of each failure
// class, a cancel from another thread, and the output budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/deck_schema.hpp"
#include "driver/memory_run.hpp"
#include "solvers/methods.hpp"
#include "support/decks.hpp"
#include "support/method_param.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

// The figures of core.out's records, read back from their text: per outer
// iteration the KEFF printed (F12.9) and the inner progress records before it.
struct PrintedOuter {
  double keff;
  int inner_records;
  bool warning;
};

std::vector<PrintedOuter> printed_history(const std::string& out) {
  std::vector<PrintedOuter> r;
  std::istringstream lines(out);
  std::string line;
  int inner = 0;
  bool warning = false;
  while (std::getline(lines, line)) {
    if (line.find("Internal Iteration n.") != std::string::npos) ++inner;
    if (line.find("Convergence Problems") != std::string::npos) warning = true;
    const std::size_t k = line.find("External Iteration n.");
    if (k == std::string::npos) continue;
    r.push_back({std::strtod(line.c_str() + line.find("Keff =") + 6, nullptr), inner, warning});
    inner = 0;
    warning = false;
  }
  return r;
}

class History : public ::testing::TestWithParam<Method> {};

// One entry per outer iteration: its KEFF rounds to what the record prints
// (nine decimals), its inner solve swept once more than it wrote records, and
// its |dKEFF| is the stop test's figure: only the last is below 1e-07.
TEST_P(History, AgreesWithTheRecordsOfCoreOut) {
  const Method& m = GetParam();
  const MemoryRun r =
      run_in_memory(with_method(read_source_file("examples/small-core.dat"), std::to_string(m.number)), "0\n");
  ASSERT_EQ(r.status, 0);
  const std::vector<PrintedOuter> printed = printed_history(r.out);
  const std::vector<OuterStep>& h = r.outcome.history;
  ASSERT_EQ(h.size(), printed.size());
  ASSERT_EQ(static_cast<std::int32_t>(h.size()), r.outcome.outer.IEXT);
  double previous = 1.0;
  long long sweeps = 0;
  for (std::size_t k = 0; k < h.size(); ++k) {
    EXPECT_EQ(h[k].IEXT, static_cast<std::int32_t>(k + 1));
    EXPECT_LE(std::fabs(h[k].KEFF - printed[k].keff), 0.5e-9) << k;
    EXPECT_EQ(h[k].sweeps, printed[k].inner_records + 1) << k;
    EXPECT_FALSE(h[k].capped);
    EXPECT_LT(h[k].ERRMAX, 1.0);
    EXPECT_EQ(h[k].DKEFF, std::fabs(h[k].KEFF - previous));
    EXPECT_EQ(h[k].DKEFF < 1e-07, k + 1 == h.size()) << k;
    previous = h[k].KEFF;
    sweeps += h[k].sweeps;
  }
  EXPECT_EQ(h.back().KEFF, r.outcome.KEFF);
  EXPECT_EQ(r.outcome.inner_sweeps, sweeps);
  EXPECT_EQ(r.outcome.outer_iterations, r.outcome.outer.IEXT);
  EXPECT_TRUE(r.outcome.outer_converged);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, History, ::testing::ValuesIn(methods()), method_name);

TEST(HistoryAtTheCaps, MarksTheCappedSolvesAndTheOuterCap) {
  RunOptions o;
  o.inner_cap = 3;
  o.outer_cap = 2;
  const MemoryRun r = run_in_memory(read_source_file("examples/small-core.dat"), "0\n", o);
  ASSERT_EQ(r.status, 0);
  const std::vector<PrintedOuter> printed = printed_history(r.out);
  ASSERT_EQ(r.outcome.history.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(r.outcome.history[k].sweeps, 3);
    EXPECT_TRUE(r.outcome.history[k].capped);
    EXPECT_TRUE(printed[k].warning);
    EXPECT_GE(r.outcome.history[k].ERRMAX, 1.0);
  }
  EXPECT_EQ(r.outcome.inner_capped, 2);
  EXPECT_FALSE(r.outcome.outer_converged);
}

// Each failure class as a front end receives it: kind, the deck's name as
// given, line, record, the value being read, the text at fault and its line.
struct StopCase {
  const char* name;
  std::string deck;
  std::string answer;
  RunStop::Kind kind;
  std::string file;
  long long line;
  int record;
  std::string value;
  std::string text;
  std::string line_text;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StructuredStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(StructuredStop, CarriesItsDetails) {
  const StopCase& c = GetParam();
  MemoryOptions o;
  o.deck_name = "sub/misspelled.dat";
  const MemoryRun r = run_in_memory(c.deck, c.answer, o);
  ASSERT_EQ(r.status, 2);
  ASSERT_TRUE(r.outcome.stop.has_value());
  const RunStop& s = *r.outcome.stop;
  EXPECT_EQ(s.kind, c.kind) << s.what();
  EXPECT_EQ(s.file, c.file);
  EXPECT_EQ(s.line, c.line);
  EXPECT_EQ(s.record, c.record);
  EXPECT_EQ(s.value, c.value);
  EXPECT_EQ(s.text, c.text);
  EXPECT_EQ(s.line_text, c.line_text);
  if (c.file == "sub/misspelled.dat") {
    EXPECT_NE(std::string(s.what()).find("sub/misspelled.dat"), std::string::npos) << s.what();
  }
  // Reading the deck alone gives the same stop, for a failure of the deck.
  if (c.kind != RunStop::Kind::EndOfFile || c.record != 0) {
    const DeckReading d = read_deck_text(c.deck, "sub/misspelled.dat");
    ASSERT_TRUE(d.stop.has_value());
    EXPECT_STREQ(d.stop->what(), s.what());
    EXPECT_EQ(d.stop->line_text, c.line_text);
  }
}

const std::string kNodeDeck = "c\n10 5 7 4 1 1\nc\n1 0 1\nc\n1 0\nc\n2\nc\n1 1 1 0 0\n3 102 1 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    EachFailureClass, StructuredStop,
    ::testing::Values(
        StopCase{"bad_value", "c\n10 5 7 4 1 1.5x\n", "0\n", RunStop::Kind::BadValue, "sub/misspelled.dat", 2, 2,
                 "OMEGA", "1.5x", "10 5 7 4 1 1.5x"},
        StopCase{"end_of_file_in_record_4", "c\n10 5 7 4 1 1\nc\n1 0\n", "0\n", RunStop::Kind::EndOfFile,
                 "sub/misspelled.dat", 4, 4, "ANICOR", "", "1 0"},
        StopCase{"node_beyond_the_arrays", kNodeDeck, "0\n", RunStop::Kind::Index, "sub/misspelled.dat", 11, 11, "J",
                 "102", "3 102 1 0 0"},
        StopCase{"no_answer", read_source_file("examples/small-core.dat"), "", RunStop::Kind::EndOfFile,
                 "standard input", 0, 0, "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An NMESH beyond the arrays stops the run where the arrays end; the report
// names the deck's line 2 and NMESH as the cause, with the four facts of the
// index.
TEST(StructuredStop, NmeshBeyondTheArraysNamesItsRecord) {
  const std::string small = read_source_file("examples/small-core.dat");
  for (const char* nmesh : {"101", "102"}) {
    std::string deck = small;
    deck.replace(deck.find("  10  1  1.5"), 12, std::string("  ") + nmesh + "  1  1.5");
    const MemoryRun r = run_in_memory(deck, "0\n");
    ASSERT_TRUE(r.outcome.stop.has_value()) << nmesh;
    const RunStop& s = *r.outcome.stop;
    EXPECT_EQ(s.kind, RunStop::Kind::Index);
    EXPECT_EQ(s.line, 2);
    EXPECT_EQ(s.record, 2);
    EXPECT_EQ(s.value, "NMESH");
    EXPECT_EQ(s.text, nmesh);
    const std::string report = s.what();
    EXPECT_EQ(report.rfind(std::string("core.dat:2: NMESH = ") + nmesh + " is more than the arrays hold", 0), 0u)
        << report;
    // 101: the ring at 102 beyond PHI; 102: the core map's first node at 102.
    EXPECT_NE(report.find(std::string(nmesh) == "101" ? "array PHI, subscript 1 has value 102, bound 101"
                                                      : "array DIFF, subscript 2 has value 102, bound 101"),
              std::string::npos)
        << report;
  }
}

// Every value of the deck's schema is read where the schema puts it: a text
// that is no number in its place is reported as that value of that record.
TEST(DeckSchema, EachValueIsReadInItsRecordAndPlace) {
  const std::vector<std::vector<std::string>> records = {
      {"100", "40", "45", "10", "1", "1.5"}, {"1.5", "0.012", "0.0168"}, {"1.2", "0.003"}, {"0"}};
  for (const DeckField& field : deck_fields()) {
    std::string deck;
    for (int r = 0; r < 4; ++r) {
      deck += "comment\n";
      std::string line;
      int k = 0;
      for (const DeckField& f : deck_fields()) {
        if (f.record != 2 * r + 2) continue;
        line += (&f == &field ? std::string("?") : records[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]) + " ";
        ++k;
      }
      deck += line + "\n";
    }
    const DeckReading d = read_deck_text(deck);
    ASSERT_TRUE(d.stop.has_value()) << field.name;
    EXPECT_EQ(d.stop->value, field.name);
    EXPECT_EQ(d.stop->record, field.record);
    EXPECT_EQ(d.stop->line, field.record);
    EXPECT_EQ(d.stop->text, "?");
  }
}

// A cancel from another thread ends a long run of each method within a second
// (allowed 5 s here, on a shared machine), with its records so far kept.
class Cancel : public ::testing::TestWithParam<Method> {};

TEST_P(Cancel, FromAnotherThreadEndsTheRun) {
  const Method& m = GetParam();
  // The 100 x 100 deck of the method: a second or more of sweeps.
  std::string name = m.name;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string deck = read_source_file("examples/pwr100-" + name + ".dat");
  CancelToken token;
  // The cancel comes from another thread once the run is under way (its
  // fiftieth sweep, which waits for it): the machine's speed does not decide
  // whether the run is over first.
  struct Canceller : RunObserver {
    CancelToken& token;
    std::chrono::steady_clock::time_point asked{};
    explicit Canceller(CancelToken& t) : token(t) {}
    void inner_sweep(std::int32_t IEXT, std::int32_t ITIN, double) override {
      if (IEXT != 1 || ITIN != 50) return;
      std::thread([this] {
        asked = std::chrono::steady_clock::now();
        token.cancel();
      }).join();
    }
  } canceller(token);
  RunOptions o;
  o.cancel = &token;
  o.observer = &canceller;
  auto run = std::async(std::launch::async, [&] { return run_in_memory(deck, "0\n", o); });
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the run did not end";
  const auto ended = std::chrono::steady_clock::now();
  const MemoryRun r = run.get();
  ASSERT_TRUE(r.outcome.stop.has_value());
  EXPECT_EQ(r.outcome.stop->kind, RunStop::Kind::Cancelled) << r.outcome.stop->what();
  EXPECT_STREQ(kind_name(r.outcome.stop->kind), "cancelled");
  // The records written so far: sweep 50 asked for the cancel after its own
  // look at the token, and wrote its record; sweep 51 saw it.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 50);
  EXPECT_NE(std::string(r.outcome.stop->what()).find("outer iteration 1, sweep 51 "), std::string::npos);
  EXPECT_LT(ended - canceller.asked, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, Cancel, ::testing::ValuesIn(methods()), method_name);

// SOR at OMEGA 2 oscillates without end: the first inner solve would run to
// the cap of 10,000,000 sweeps and write some 600 MB.  The budget stops it
// with exactly its bytes written, and the report says why.
TEST(OutputBudget, StopsARunThatDoesNotConvergeWithItsOutputsSoFar) {
  std::string deck = read_source_file("examples/small-core.dat");
  deck = with_method(deck, "3");
  deck.replace(deck.find(" 1.5\n"), 5, " 2.0\n");
  for (const char* answer : {"0\n", "1\n"}) {
    MemoryOptions o;
    o.max_output_bytes = 1000003;
    const MemoryRun r = run_in_memory(deck, answer, o);
    ASSERT_EQ(r.status, 2);
    ASSERT_TRUE(r.outcome.stop.has_value());
    const RunStop& s = *r.outcome.stop;
    EXPECT_EQ(s.kind, RunStop::Kind::OutputLimit);
    EXPECT_EQ(r.console.size() + r.out.size() + r.pla.size() + r.txt.size(), o.max_output_bytes);
    const std::string report = s.what();
    EXPECT_NE(report.find("1000003 bytes"), std::string::npos) << report;
    EXPECT_NE(report.find("does not get under the tolerance"), std::string::npos) << report;
    EXPECT_NE(report.find("[omega]"), std::string::npos) << report;
    // What was written is the beginning of the run's own core.out, as a run
    // held by a lower inner cap instead writes it.
    RunOptions capped;
    capped.inner_cap = 20000;
    capped.outer_cap = 1;
    const MemoryRun c = run_in_memory(deck, answer, capped);
    ASSERT_GT(c.out.size(), 1000u);
    EXPECT_EQ(r.out.substr(0, 1000), c.out.substr(0, 1000));
  }
}

// A run within the budget is not touched by it: the same bytes as without.
TEST(OutputBudget, ARunWithinItKeepsEveryByte) {
  const std::string deck = read_source_file("examples/small-core.dat");
  RunOptions fixed;
  fixed.clock = [] { return ClockReading{}; };
  MemoryOptions tight;
  tight.run = fixed;
  const MemoryRun free = run_in_memory(deck, "1\n", fixed);
  tight.max_output_bytes = free.console.size() + free.out.size() + free.pla.size() + free.txt.size();
  const MemoryRun r = run_in_memory(deck, "1\n", tight);
  ASSERT_EQ(r.status, 0) << r.outcome.stop_report();
  EXPECT_EQ(r.out, free.out);
  EXPECT_EQ(r.console, free.console);
  tight.max_output_bytes -= 1;
  EXPECT_EQ(run_in_memory(deck, "1\n", tight).status, 2);
}

}  // namespace
}  // namespace core2d::testing
