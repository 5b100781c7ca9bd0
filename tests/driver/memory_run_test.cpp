// The run through the memory front end: a deck held in a string gives the
// very bytes, report and status that the program gives on the same deck, and
// runs on several threads at once do not meet.
#include "driver/memory_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"
#include "support/decks.hpp"

namespace core2d::testing {
namespace {

struct DeckCase {
  const char* name;
  std::string deck;
  std::string answer;
};

void PrintTo(const DeckCase& c, std::ostream* os) { *os << c.name; }

std::vector<DeckCase> deck_cases() {
  const std::string small = read_source_file("examples/small-core.dat");
  return {
      {"small_jacobi_video", with_method(small, "1"), "1\n"},
      {"small_gseid", with_method(small, "2"), "0\n"},
      {"small_sor_video", with_method(small, "3"), "1\n"},
      {"small_lor", with_method(small, "4"), "0\n"},
      {"pwr", read_source_file("examples/pwr-core.dat"), "1\n"},
      // Stops: a value that cannot be read in the head (before the question),
      // a node beyond the arrays (after it), an empty deck, no answer.
      {"bad_value", "c\n10 5 7 4 1 x\n", "0\n"},
      {"node_out_of_bounds", "c\n10 5 7 4 1 1\nc\n1 0 1\nc\n1 0\nc\n1\nc\n102 1 1 0 0\n", "0\n"},
      {"empty_deck", "", "0\n"},
      {"no_answer", small, ""},
  };
}

class MemoryRunAgainstProgram : public ::testing::TestWithParam<DeckCase> {};

TEST_P(MemoryRunAgainstProgram, SameBytesReportAndStatus) {
  const DeckCase& c = GetParam();
  TempDir dir;
  dir.write("core.dat", c.deck);
  const RunResult program = run_core2d(dir, c.answer);
  const MemoryRun memory = run_in_memory(c.deck, c.answer);

  EXPECT_EQ(memory.status, program.status);
  EXPECT_EQ(mask_time(memory.console), mask_time(program.out));
  EXPECT_EQ(mask_time(memory.out), mask_time(dir.read("core.out")));
  EXPECT_EQ(memory.pla, dir.read("core.pla"));
  EXPECT_EQ(memory.txt, dir.read("core.txt"));
  if (program.status == 0) {
    EXPECT_TRUE(memory.outcome.completed);
    EXPECT_EQ(program.err, "");
  } else {
    EXPECT_FALSE(memory.outcome.completed);
    EXPECT_EQ("core2d: " + memory.outcome.stop_report() + "\n", program.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, MemoryRunAgainstProgram, ::testing::ValuesIn(deck_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A fixed clock, so that two runs of one deck agree to the last byte.
RunOptions fixed_clock() {
  RunOptions o;
  o.clock = [] { return ClockReading{12, 0, 0, 0}; };
  return o;
}

TEST(MemoryRun, TwoDecksOnTwoThreadsAtOnceAsOneAfterTheOther) {
  const std::string small = read_source_file("examples/small-core.dat");
  const std::string decks[2] = {with_method(small, "1"), with_method(small, "4")};
  MemoryRun alone[2];
  for (int k = 0; k < 2; ++k) alone[k] = run_in_memory(decks[k], "1\n", fixed_clock());
  for (int round = 0; round < 3; ++round) {
    MemoryRun together[2];
    std::thread a([&] { together[0] = run_in_memory(decks[0], "1\n", fixed_clock()); });
    std::thread b([&] { together[1] = run_in_memory(decks[1], "1\n", fixed_clock()); });
    a.join();
    b.join();
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(together[k].console, alone[k].console);
      EXPECT_EQ(together[k].out, alone[k].out);
      EXPECT_EQ(together[k].pla, alone[k].pla);
      EXPECT_EQ(together[k].txt, alone[k].txt);
    }
  }
  EXPECT_NE(alone[0].out, alone[1].out);  // two different runs, not one twice
}

// Watches a run: the sweeps of each inner solve and the KEFF of each outer
// iteration, checked against the records of core.out.
struct Recorder : RunObserver {
  std::vector<std::int32_t> sweeps;
  std::vector<bool> capped;
  std::vector<double> keff;
  std::int32_t last_sweep_seen = 0;
  void inner_sweep(std::int32_t, std::int32_t ITIN, double) override { last_sweep_seen = ITIN; }
  void inner_done(std::int32_t, std::int32_t n, bool cap, double) override {
    sweeps.push_back(n);
    capped.push_back(cap);
  }
  void outer_done(std::int32_t, double k) override { keff.push_back(k); }
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(MemoryRun, ObserverSeesEverySolveAndOuterIteration) {
  Recorder rec;
  RunOptions o = fixed_clock();
  o.observer = &rec;
  const MemoryRun r = run_in_memory(with_method(read_source_file("examples/small-core.dat"), "2"), "0\n", o);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(static_cast<std::int32_t>(rec.keff.size()), r.outcome.outer.IEXT);
  EXPECT_EQ(rec.keff.back(), r.storage->KEFF);
  // One progress record per sweep that did not converge: sweeps - 1 per solve.
  std::size_t records = 0;
  for (auto n : rec.sweeps) records += static_cast<std::size_t>(n - 1);
  EXPECT_EQ(records, count(r.out, "GS Internal Iteration"));
  for (bool c : rec.capped) EXPECT_FALSE(c);
}

TEST(MemoryRun, LowerCapsAreReportedAsReached) {
  Recorder rec;
  RunOptions o = fixed_clock();
  o.observer = &rec;
  o.inner_cap = 3;
  o.outer_cap = 2;
  const MemoryRun r = run_in_memory(with_method(read_source_file("examples/small-core.dat"), "1"), "0\n", o);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.outcome.outer.IEXT, 3);  // the outer cap plus one
  ASSERT_EQ(rec.sweeps.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(rec.sweeps[k], 3);
    EXPECT_TRUE(rec.capped[k]);
  }
  EXPECT_EQ(rec.last_sweep_seen, 3);
  EXPECT_EQ(count(r.out, "Convergence Problems"), 2u);
  EXPECT_EQ(count(r.out, "Jacobi Internal Iteration"), 6u);
}

// An observer may end a run at once by throwing: the exception reaches the
// caller, and what was written so far is in the outputs.
TEST(MemoryRun, ObserverThrowEndsTheRun) {
  struct Stopper : RunObserver {
    void outer_done(std::int32_t IEXT, double) override {
      if (IEXT == 2) throw std::runtime_error("interrupted");
    }
  } stopper;
  RunOptions o = fixed_clock();
  o.observer = &stopper;
  EXPECT_THROW(run_in_memory(read_source_file("examples/small-core.dat"), "0\n", o), std::runtime_error);
}


// The four middle nodes of small-core.dat's mesh lie 5 cm off the axis in x
// and y: radius sqrt(50) cm.  A node record that gives all three values keeps
// its node out of the steps; one that leaves a value unset does not (the
// core map's value stays, and a radius changes it).
TEST(MemoryRun, RadiusStepsLeaveOutOnlyTheNodesGivenWhole) {
  const std::string small = read_source_file("examples/small-core.dat");
  const auto with_nodes = [&](const std::string& nodes) {
    std::string deck = small;
    const std::string nspec = "\n0\n";
    deck.replace(deck.find(nspec), nspec.size(), "\n4\nI J DIFF SIGMA ANISIF\n" + nodes);
    return deck;
  };
  const double middle = std::sqrt(50.0);
  const auto has = [](const std::vector<double>& v, double x) { return std::find(v.begin(), v.end(), x) != v.end(); };

  const MemoryRun plain = run_in_memory(small, "0\n");
  const RadiusSteps all = radius_steps(plain);
  ASSERT_TRUE(plain.outcome.completed);
  EXPECT_EQ(all.core.size(), 14u);
  EXPECT_TRUE(has(all.core, middle));
  EXPECT_FALSE(has(all.reflector, middle));  // within RCORE 40 cm: no RREFL moves it
  EXPECT_TRUE(std::is_sorted(all.core.begin(), all.core.end()));

  const std::string whole = "5 5 1 0.01 0.01\n6 5 1 0.01 0.01\n5 6 1 0.01 0.01\n6 6 1 0.01 0.01\n";
  const MemoryRun given = run_in_memory(with_nodes(whole), "0\n");
  ASSERT_TRUE(given.outcome.completed);
  EXPECT_FALSE(has(radius_steps(given).core, middle));
  EXPECT_EQ(radius_steps(given).core.size(), 13u);

  // One of them with ANISIF unset, or given in two records that together give all.
  const std::string unset = "5 5 1 0.01 0.01\n6 5 1 0.01 0.01\n5 6 1 0.01 0.01\n6 6 1 0.01 /\n";
  EXPECT_TRUE(has(radius_steps(run_in_memory(with_nodes(unset), "0\n")).core, middle));
  std::string five = with_nodes(unset + "6, 6, , , 0.01\n");
  five.replace(five.find("\n4\n"), 3, "\n5\n");
  EXPECT_FALSE(has(radius_steps(run_in_memory(five, "0\n")).core, middle));

  // A run that set up no mesh has no steps.
  EXPECT_TRUE(radius_steps(run_in_memory("c\n10 5 7 4 1 x\n", "0\n")).core.empty());
}

}  // namespace
}  // namespace core2d::testing
