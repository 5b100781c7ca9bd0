// The deck check: each finding on a table of faulty decks with its deck line,
// none on the example decks, the tolerance estimate against hand figures, and
// the core map counts against a mesh counted by hand.
#include "driver/check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/memory_run.hpp"
#include "records/field.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

DeckContents read(const std::string& text) {
  InputChannel in(5, "core.dat", std::string_view(text));
  return read_deck(in);
}

// A deck of the small example's materials; record 2 on line 2, record 4 on
// line 4, record 6 on line 6, NSPEC on line 8, node records from line 10.
std::string deck(const std::string& record2, const std::string& record4 = "1.5 0.012 0.0168",
                 const std::string& record6 = "1.2 0.003", const std::string& nodes = "") {
  const long long n = std::count(nodes.begin(), nodes.end(), '\n');
  std::string d = "T\n" + record2 + "\nC\n" + record4 + "\nR\n" + record6 + "\nN\n" + std::to_string(n) + "\n";
  if (n > 0) d += "I J DIFF SIGMA ANISIF\n" + nodes;
  return d;
}

using CodeLine = std::pair<std::string, long long>;

std::vector<CodeLine> problems(const std::vector<Finding>& findings) {
  std::vector<CodeLine> p;
  for (const Finding& f : findings)
    if (f.kind == Finding::Kind::Problem) p.emplace_back(f.code, f.line);
  return p;
}

struct CheckCase {
  const char* name;
  std::string deck;
  std::vector<CodeLine> expected;  // code and deck line of every problem, in order
  const char* words;               // a phrase the first message must hold
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class DeckCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DeckCheck, FindsEachProblemOnItsLine) {
  const CheckCase& c = GetParam();
  const std::vector<Finding> f = check_deck(read(c.deck));
  EXPECT_EQ(problems(f), c.expected);
  EXPECT_EQ(check_status(f), c.expected.empty() ? 0 : 1);
  if (!f.empty() && c.words[0] != '\0') {
    EXPECT_NE(f.front().message.find(c.words), std::string::npos) << f.front().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DeckCheck,
    ::testing::Values(
        CheckCase{"plain", deck("100.0 40.0 45.0 10 2 1.5"), {}, ""},
        CheckCase{"method_5", deck("100.0 40.0 45.0 10 5 1.5"), {{"method", 2}}, "KEFF NaN"},
        CheckCase{"method_0", deck("100.0 40.0 45.0 10 0 1.5"), {{"method", 2}}, "not 1 to 4"},
        CheckCase{"omega_0_sor", deck("100.0 40.0 45.0 10 3 0"), {{"omega", 2}}, "two outer iterations"},
        CheckCase{"omega_2_lor", deck("100.0 40.0 45.0 10 4 2.0"), {{"omega", 2}}, "cap"},
        CheckCase{"omega_negative", deck("100.0 40.0 45.0 10 3 -0.5"), {{"omega", 2}}, "NaN"},
        // OMEGA is read by SOR and LOR only.
        CheckCase{"omega_0_unused_by_gauss_seidel", deck("100.0 40.0 45.0 10 2 0"), {}, ""},
        CheckCase{"omega_just_inside", deck("100.0 40.0 45.0 10 3 1.0"), {}, ""},
        CheckCase{"rrefl_below_rcore", deck("100.0 40.0 35.0 10 2 1.5"), {{"radii", 2}}, "RREFL 35 is below RCORE 40"},
        CheckCase{"rrefl_equal_rcore", deck("100.0 40.0 40.0 10 2 1.5"), {}, ""},
        CheckCase{"nmesh_0", deck("100.0 40.0 45.0 0 2 1.5"), {{"nmesh", 2}}, "outside 1 to 100"},
        CheckCase{"nmesh_101", deck("100.0 40.0 45.0 101 2 1.5"), {{"nmesh", 2}}, "first inner solve"},
        CheckCase{"nmesh_102", deck("100.0 40.0 45.0 102 2 1.5"), {{"nmesh", 2}}, "core map"},
        CheckCase{"nmesh_100", deck("100.0 40.0 45.0 100 2 1.5"), {}, ""},
        CheckCase{"side_0", deck("0 40.0 45.0 10 2 1.5"), {{"side", 2}}, "SIDE 0"},
        CheckCase{"difcor_0", deck("100.0 40.0 45.0 10 2 1.5", "0 0.012 0.0168"), {{"material", 4}}, "DIFCOR 0 is zero"},
        CheckCase{"sigcor_and_anicor_negative", deck("100.0 40.0 45.0 10 2 1.5", "1.5 -0.012 -1"),
                  {{"material", 4}, {"material", 4}}, "SIGCOR -0.012 is negative"},
        // A reflector that absorbs nothing is a pure scatterer, which the
        // run models well: only the negative DIFREF is a problem.
        CheckCase{"difref_negative_sigref_0", deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 0.0168", "-1.2 0"),
                  {{"material", 6}}, "DIFREF -1.2"},
        // Node records: line 10 onwards, one line each here.
        CheckCase{"node_outside_the_mesh",
                  deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 0.0168", "1.2 0.003", "5 5 1.4 0.011 0.017\n11 3 1 1 1\n"),
                  {{"node", 11}}, "node (11,3) lies outside the 10 x 10 mesh"},
        CheckCase{"node_materials",
                  deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 0.0168", "1.2 0.003",
                       "5 5 0 0.011 0.017\n6 6 1 -1 -1\n7 7 1 1 0\n"),
                  {{"material", 10}, {"material", 11}, {"material", 11}}, "node (5,5): DIFF 0 is zero"},
        // A null DIFF leaves the core map's value, which is good.
        CheckCase{"node_null_values", deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 0.0168", "1.2 0.003", "5 5 ,, 0.02 0.01\n"),
                  {}, ""},
        // The core disc holds no node centre: radius 4 cm, pitch 10 cm.
        CheckCase{"no_core_node", deck("100.0 4.0 45.0 10 2 1.5"), {{"core", 2}}, "no node lies in the core disc"},
        // Blank lines before a value record: the line its values start on.
        CheckCase{"blank_lines_before_values", "T\n\n  \n100.0 40.0 45.0 10 5 1.5\nC\n1.5 0.012 0.0168\nR\n1.2 0.003\nN\n1\nI J\n\n12 1 1 1 1\n",
                  {{"method", 4}, {"node", 13}}, "METHOD 5"},
        // Numbers past the values a record takes: most often a decimal
        // comma, which splits a value in two and shifts the rest.
        CheckCase{"decimal_comma", deck("100.0 40.0 45.0 10 2 1.5", "1.30 0,0250 0.0255"), {{"extra", 4}},
                  "\"0.0255\" is not read; a decimal comma? the comma in \"0,0250\""},
        CheckCase{"one_value_too_many", deck("100.0 40.0 45.0 10 2 1.5 7"), {{"extra", 2}},
                  "record 2 (SIDE RCORE RREFL NMESH METHOD OMEGA) holds more values than it takes: \"7\""},
        CheckCase{"node_value_too_many", deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 0.0168", "1.2 0.003",
                                              "5 5 1.4 0.011 0.017 9\n"),
                  {{"extra", 10}}, "record 10 (I J DIFF SIGMA ANISIF)"},
        // Words after the values are a note, and a slash ends the record on
        // purpose: nothing to say.
        CheckCase{"note_after_the_values", deck("100.0 40.0 45.0 10 2 1.5   cm, cm, cm"), {}, ""},
        CheckCase{"slash_then_numbers", deck("100.0 40.0 45.0 10 2 1.5 / 3 4"), {}, ""},
        // A mesh too coarse to draw the core disc: fewer than three pitches
        // across it (NMESH 1 and 2 always), or a drawn area far off.
        CheckCase{"nmesh_1", deck("100.0 40.0 45.0 1 2 1.5"), {{"mesh", 2}}, "1 cell, 10000 cm2 against 5026.55 cm2 (+98.9%)"},
        CheckCase{"nmesh_2", deck("100.0 40.0 45.0 2 2 1.5"), {{"mesh", 2}}, "1.6 mesh pitches of 50 cm across"},
        CheckCase{"nmesh_2_bare_square", deck("50.0 50.0 50.0 2 2 1.5"), {{"mesh", 2}}, "(its part within the region)"},
        CheckCase{"nmesh_4_area_off", deck("100.0 40.0 45.0 4 2 1.5"), {{"mesh", 2}}, "12 cells, 7500 cm2 against 5026.55 cm2 (+49.2%)"},
        CheckCase{"nmesh_5_close_enough", deck("100.0 40.0 45.0 5 2 1.5"), {}, ""},
        // The bare square of the guide's validation: the disc covers the
        // region, whose every cell the mesh draws.
        CheckCase{"bare_square", deck("50.0 50.0 50.0 5 4 1.5", "1.0 0.05 0.06", "1.0 0.05"), {}, ""},
        // A production so small that KEFF falls below the outer stop test.
        CheckCase{"anicor_tiny", deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 1e-10"), {{"subcritical", 4}}, "below the outer stop test's 1e-07"},
        CheckCase{"anicor_subnormal", deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 1e-320"), {{"subcritical", 4}}, "underflows"},
        CheckCase{"anicor_small_but_above", deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 1e-6"), {}, ""},
        // Several at once come in deck order.
        CheckCase{"several", deck("100.0 40.0 35.0 10 5 1.5", "-1 0.012 0.0168", "1.2 0.003", "12 1 1 1 1\n"),
                  {{"method", 2}, {"radii", 2}, {"material", 4}, {"node", 10}}, "METHOD 5"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Decks whose run reports KEFF NaN, which no value rule catches: the check
// tries the first outer iterations and says so.  Each is run here to show
// that its KEFF is indeed NaN.
TEST(DeckCheck, EveryDeckWhoseKeffIsNaNIsAProblem) {
  struct NaNCase {
    const char* name;
    std::string deck;
    const char* words;
  };
  const NaNCase cases[] = {
      // Individually given nodes, with no values, hide that the disc holds
      // no node centre (radius 4 cm, pitch 10 cm): no node has a fission
      // source.
      {"given_nodes_hide_an_empty_core",
       deck("100.0 4.0 45.0 10 1 1.5", "1.5 0.012 0.0168", "1.2 0.003", "1 1 /\n2 2 /\n"), "divides zero by zero"},
      // A core radius of 0: the centre node's radius over RCORE is 0/0.
      {"radii_zero", deck("100.0 0 0 9 1 1.5"), "not finite"},
      // Node positions whose squares overflow.
      {"huge_region", deck("7.9e153 3.7e153 4.9e153 7 1 1.5"), "KEFF NaN"},
  };
  for (const NaNCase& c : cases) {
    RunOptions o;
    o.outer_cap = 5;
    const MemoryRun r = run_in_memory(c.deck, "0\n", o);
    ASSERT_EQ(r.status, 0) << c.name;
    EXPECT_TRUE(std::isnan(r.outcome.KEFF)) << c.name;
    const std::vector<Finding> f = check_deck(read(c.deck));
    EXPECT_EQ(problems(f), (std::vector<CodeLine>{{"keff", 2}})) << c.name;
    EXPECT_NE(f.front().message.find(c.words), std::string::npos) << f.front().message;
    EXPECT_EQ(format_findings(f, "core.dat").find("inf%"), std::string::npos) << c.name;
  }
}

// What the findings say a run gives, against the run itself.
RunOutcome run_of(const std::string& text) {
  const MemoryRun r = run_in_memory(text, "0\n");
  EXPECT_EQ(r.status, 0) << r.outcome.stop_report();
  return r.outcome;
}

const Finding& the_problem(const std::vector<Finding>& f) {
  static const Finding none;
  for (const Finding& x : f)
    if (x.kind == Finding::Kind::Problem) return x;
  ADD_FAILURE() << "no problem found";
  return none;
}

std::string printed(double v) {
  char field[12];
  render_fixed(field, 12, 9, v);
  const std::string text(field, 12);
  return text.substr(text.find_first_not_of(' '));
}

TEST(DeckCheck, ATinyKeffEndsTheRunAtOnceAsTheFindingSays) {
  for (const char* anicor : {"1e-10", "1e-100", "1e-320"}) {
    SCOPED_TRACE(anicor);
    const std::string text = deck("100.0 40.0 45.0 10 2 1.5", std::string("1.5 0.012 ") + anicor);
    const RunOutcome o = run_of(text);
    EXPECT_LT(std::fabs(o.KEFF), 1e-7);
    EXPECT_EQ(o.outer_iterations, 2);
    const std::string m = the_problem(check_deck(read(text))).message;
    EXPECT_NE(m.find("after 2 outer iterations; core.out prints KEFF " + printed(o.KEFF) + " and a reactivity of " +
                     printed(o.results.REACT)),
              std::string::npos)
        << m;
  }
  // The deck: KEFF 0, a reactivity of minus infinity.
  const RunOutcome o = run_of(deck("100.0 40.0 45.0 10 2 1.5", "1.5 0.012 1e-320"));
  EXPECT_EQ(o.KEFF, 0.0);
  EXPECT_EQ(o.results.REACT, -INFINITY);
}

TEST(DeckCheck, NoOrNegativeProductionAsTheFindingSays) {
  const RunOutcome positive = run_of(deck("100.0 40.0 45.0 10 3 1.5"));
  const RunOutcome negative = run_of(deck("100.0 40.0 45.0 10 3 1.5", "1.5 0.012 -0.0168"));
  // The iteration is linear in the production: KEFF is negated bit for bit.
  EXPECT_EQ(negative.KEFF, -positive.KEFF);
  EXPECT_NE(the_problem(check_deck(read(deck("100.0 40.0 45.0 10 3 1.5", "1.5 0.012 -0.0168")))).message.find(
                "a negative KEFF, minus the KEFF of the same core with ANICOR 0.0168"),
            std::string::npos);
  const std::string zero = deck("100.0 40.0 45.0 10 3 1.5", "1.5 0.012 0");
  const RunOutcome none = run_of(zero);
  EXPECT_TRUE(std::isnan(none.KEFF));
  EXPECT_EQ(none.outer_iterations, 100000);
  EXPECT_NE(the_problem(check_deck(read(zero))).message.find("100,000 outer iterations and reports KEFF NaN"),
            std::string::npos);
}

TEST(DeckCheck, ACoarseMeshScalesThePeakingFactorAsTheFindingSays) {
  // One core cell, or four alike: a uniform power density, whose peaking
  // factor is the disc's area over the cells'.
  for (const char* nmesh : {"1", "2"}) {
    SCOPED_TRACE(nmesh);
    const std::string text = deck(std::string("100.0 40.0 45.0 ") + nmesh + " 2 1.5");
    const RunOutcome o = run_of(text);
    char peak[32];
    std::snprintf(peak, sizeof peak, "scaled by %.3g", o.results.PEAK);
    const std::string m = the_problem(check_deck(read(text))).message;
    EXPECT_NE(m.find(peak), std::string::npos) << m;
    EXPECT_NEAR(o.results.PEAK, 3.141592653589793 * 40 * 40 / 10000, 1e-12);
  }
}

TEST(DeckCheck, TheExampleDecksHaveNoProblem) {
  for (const char* name : {"small-core", "pwr-core", "pwr100-gseid", "pwr100-jacobi", "pwr100-lor", "pwr100-sor"}) {
    const std::vector<Finding> f = check_deck(read(read_source_file(std::string("examples/") + name + ".dat")));
    EXPECT_EQ(problems(f), std::vector<CodeLine>{}) << name;
  }
}

// Record 2 of the PWR-like example with another mesh, method and OMEGA.
std::string pwr(int nmesh, int method, const std::string& omega, const std::string& anicor = "0.0255") {
  return deck("400.0 170.0 190.0 " + std::to_string(nmesh) + " " + std::to_string(method) + " " + omega,
              "1.30 0.0250 " + anicor, "1.00 0.0040");
}

TEST(ToleranceEstimate, PeakFluxAndRoundingStepByHand) {
  // 1.84e13/0.0255 = 7.2157e14, between 2^49 = 5.63e14 and 2^50: one unit in
  // the last place is 2^(49-52) = 0.125.
  const ToleranceEstimate e = estimate_tolerance(read(pwr(50, 3, "1.25")));
  EXPECT_NEAR(e.peak_flux, 7.2157e14, 0.0001e14);
  EXPECT_EQ(e.ulp, 0.125);
  // ANICOR 0.002: 9.2e15, between 2^53 = 9.007e15 and 2^54: ulp 2.
  EXPECT_EQ(estimate_tolerance(read(pwr(50, 1, "1", "0.002"))).ulp, 2.0);
}

TEST(ToleranceEstimate, FindingsMatchMeasuredRuns) {
  // Runs of the built program to 1,000,000 sweeps (the figures are in
  // check.cpp): these stall in their first inner solve ...
  struct Case {
    const char* name;
    std::string deck;
    bool stalls;
  };
  const Case cases[] = {
      {"pwr100_sor_1.95 (the issue's deck)", pwr(100, 3, "1.95"), true},
      {"pwr_sor_1.9", pwr(50, 3, "1.9"), true},
      {"pwr_lor_1.95", pwr(50, 4, "1.95"), true},
      // Jacobi with the core's materials scaled by 0.125 (peak 5.8e15).
      {"pwr_jacobi_high_flux", deck("400.0 170.0 190.0 50 1 1", "0.1625 0.003125 0.0031875", "0.125 0.0005"), true},
      // ... and these converge.
      {"pwr_sor_1.85", pwr(50, 3, "1.85"), false},
      {"pwr_gauss_seidel", pwr(50, 2, "1.9"), false},
      {"pwr_sor_1.25", pwr(50, 3, "1.25"), false},
      {"small_sor_1.95", deck("100.0 40.0 45.0 10 3 1.95"), false},
      // Jacobi with the materials scaled by 0.4 (peak 1.7e15).
      {"pwr_jacobi_scaled_0.4", deck("400.0 170.0 190.0 50 1 1", "0.52 0.01 0.0102", "0.4 0.0016"), false},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> f = check_deck(read(c.deck));
    const bool found = std::any_of(f.begin(), f.end(), [](const Finding& x) { return x.code == "tolerance"; });
    EXPECT_EQ(found, c.stalls) << c.name;
    if (found) {
      const Finding& t = *std::find_if(f.begin(), f.end(), [](const Finding& x) { return x.code == "tolerance"; });
      EXPECT_EQ(t.line, 2) << c.name;
      // A capped SOR or LOR solve: 10,000,000 records of 61 characters and
      // CR LF; Jacobi's are 64.
      const char* size = c.deck.find(" 1 1\n") != std::string::npos ? "660 MB" : "630 MB";
      EXPECT_NE(t.message.find(size), std::string::npos) << t.message;
    }
  }
}

TEST(CoreMapNotes, CountsAndAreaOfASmallMesh) {
  // SIDE 10, NMESH 5: nodes at 1, 3, 5, 7, 9 cm, offsets -4..4 from the
  // centre, pitch 2 cm.  RCORE 3: the centre, its four neighbours at 2 cm
  // and the four diagonal ones at 2.83 cm are core (9 nodes, 36 cm2 against
  // pi*9 = 28.27 cm2).  RREFL 4.5: the four nodes at 4 cm and the eight at
  // sqrt(20) = 4.47 cm are reflector; the four corners (5.66 cm) are outside.
  // The node (1,1) given individually is a corner.
  const std::vector<Finding> f =
      check_deck(read(deck("10.0 3.0 4.5 5 2 1.5", "1.5 0.012 0.0168", "1.2 0.003", "1 1 1 1 0\n")));
  std::vector<std::string> notes;
  for (const Finding& x : f)
    if (x.kind == Finding::Kind::Note) notes.push_back(x.message);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("9 nodes of 2 cm: 36 cm2 against the disc's 28.2743 cm2 (+27.3%)"), std::string::npos)
      << notes[0];
  EXPECT_NE(notes[1].find("9 core, 12 reflector, 1 individually given and 3 outside nodes in the 5 x 5 mesh"),
            std::string::npos)
      << notes[1];
}

TEST(FormatFindings, OneLinePerFindingWithFileLineKindAndCode) {
  const std::vector<Finding> f = {{Finding::Kind::Problem, 2, "method", "METHOD 5 is not 1 to 4"},
                                  {Finding::Kind::Note, 0, "nodes", "52 core"}};
  EXPECT_EQ(format_findings(f, "a.dat"),
            "a.dat:2: problem [method]: METHOD 5 is not 1 to 4\n"
            "a.dat: note [nodes]: 52 core\n"
            "a.dat: 1 problem\n");
  EXPECT_EQ(format_findings({}, "core.dat"), "core.dat: no problem found\n");
}

// The size of one progress record in core.out, counted by hand from the
// records: " Jacobi Internal Iteration n. " (30) or " GS ..." (26) or
// " SOR ..."/" LOR ..." (27), I6, " Max. Error = " (14), E14.7, CR LF.
TEST(ProgressRecordBytes, CountedFromTheRecords) {
  EXPECT_EQ(progress_record_bytes(1), 30 + 6 + 14 + 14 + 2);
  EXPECT_EQ(progress_record_bytes(2), 26 + 6 + 14 + 14 + 2);
  EXPECT_EQ(progress_record_bytes(3), 27 + 6 + 14 + 14 + 2);
  EXPECT_EQ(progress_record_bytes(4), 27 + 6 + 14 + 14 + 2);
  EXPECT_EQ(progress_record_bytes(5), 0);  // no inner solve, no record
}

}  // namespace
}  // namespace core2d::testing
