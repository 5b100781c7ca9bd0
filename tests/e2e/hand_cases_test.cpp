// Whole runs whose every record follows from a hand calculation: the
// single-node mesh, and the degenerate decks a user can write (a METHOD that
// selects no solver, an empty mesh, meshes wider than the arrays).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>

#include "support/decks.hpp"
#include "support/run_binary.hpp"
#include "outer/expected_fields.hpp"

namespace core2d::testing {
namespace {

namespace ex = core2d::expected;

const std::string kTimeLabel = "\r\n  Processing time = ";

std::string deck(const std::string& head, const std::string& core, const std::string& refl) {
  return "Hand case: SIDE RCORE RREFL NMESH METHOD OMEGA\n" + head +
         "\nCore: DIFCOR SIGCOR ANICOR\n" + core + "\nReflector: DIFREF SIGREF\n" + refl +
         "\nIndividually given nodes\n0\n";
}

// Splits a core.out or console text at its processing-time record, checks
// that record's form (F7.2 of a time that a fast run can make anything from
// 0.00 up) and returns what precedes it.
std::string before_time(const std::string& text) {
  const std::size_t at = text.rfind(kTimeLabel);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no processing time record";
    return text;
  }
  const std::string tail = text.substr(at + kTimeLabel.size());
  EXPECT_TRUE(std::regex_match(tail, std::regex(R"( {0,3}-?\d{1,4}\.\d\d s \r\n)"))) << tail;
  EXPECT_EQ(tail.size(), 7u + 5u) << tail;
  return text.substr(0, at);
}

// A deck value written so that it reads back as the same double.
std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct SingleNodeCase {
  const char* name;
  double SIDE, RCORE, DIF, SIG, ANI;
  int iterations;  // outer iterations the hand calculation needs
  const char* answer;
};

void PrintTo(const SingleNodeCase& c, std::ostream* os) { *os << c.name; }

class SingleNode : public ::testing::TestWithParam<SingleNodeCase> {};

// NMESH 1 with the Jacobi method: one core node on the axis whose four
// couplings reach the zero-flux edge, so every sweep gives the same value and
// the whole run can be followed with the formulas alone.
TEST_P(SingleNode, EveryRecordFollowsFromTheFormulas) {
  const SingleNodeCase& c = GetParam();
  const double PI = 3.141592653589793;

  // Deck head and core map.
  const double DELTA = c.SIDE / 1.0, HSIDE = 0.5 * c.SIDE, HDELTA = 0.5 * DELTA;
  const double X = DELTA * 1.0 - HDELTA;
  const double XC = X - HSIDE;
  const double RAD = std::sqrt(XC * XC + XC * XC);
  ASSERT_EQ(RAD, 0.0);
  double SOURCE = 1.84e13 * std::cos((0.5 * PI) * (RAD / c.RCORE));
  ASSERT_EQ(SOURCE, 1.84e13);
  double SUMSOU = 0.0 + SOURCE;

  // Coefficients: four edge couplings of 2*DIF.
  const double C = 2.0 * c.DIF;
  const double CO = (((C + C) + C) + C) + (DELTA * DELTA) * c.SIG;

  // Power iteration with JACOBI.
  double KEFF = 1.0, PHI = 0.0, SPRAD = 0.0;
  int IEXT = 1;
  std::string history;
  for (;; ++IEXT) {
    const double DELTA2 = DELTA * DELTA;
    if (IEXT == 1) PHI = ((DELTA2 * SOURCE) / CO) / KEFF;
    // Sweep 1: every neighbour is on the ring.
    const double neighbours = ((C * 0.0 + C * 0.0) + C * 0.0) + C * 0.0;
    const double sweep1 = (neighbours + (DELTA2 * SOURCE) / KEFF) / CO;
    const double d1 = sweep1 - PHI;
    const double SUMSQ1 = 0.0 + d1 * d1;
    // Sweep 2 repeats sweep 1 exactly: no change, so it converges.
    const double SUMSQ2 = 0.0;
    SPRAD = std::sqrt(SUMSQ2 / SUMSQ1);
    PHI = sweep1;
    history += " Jacobi Internal Iteration n.      1 Max. Error = " + ex::E14_7(std::fabs(d1)) + "\r\n";

    const double OLDK = KEFF, OLDSUM = SUMSOU;
    SOURCE = c.ANI * PHI;
    SUMSOU = 0.0 + SOURCE;
    KEFF = (OLDK * SUMSOU) / OLDSUM;
    history += "\r\n  External Iteration n. " + ex::I(5, IEXT) + " Keff = " + ex::F(12, 9, KEFF) + "\r\n";
    if (std::fabs(KEFF - OLDK) < 1e-07) break;
    ASSERT_LT(IEXT, 10);
  }
  ASSERT_EQ(IEXT, c.iterations);
  const double OMEOPT = 2.0 / (std::sqrt(1.0 - SPRAD * SPRAD) + 1.0);
  const std::string jacobi = "\r\n  Jacobi matrix spectral radius = " + ex::F(12, 9, SPRAD) +
                             "\r\n  Optimal Overrelaxation Parameter = " + ex::F(12, 9, OMEOPT) + "\r\n";

  // Integral results.
  const double SUMANI = 0.0 + c.ANI;
  const double PROD = PHI * c.ANI;
  const double PDENS = PROD / 77500001280.0;
  const double AVFLUX = (0.0 + PROD) / SUMANI;
  const double POWER = 0.0 + ((PDENS * DELTA) * DELTA) * 365.76;
  const double PDMAX = PDENS > 0.0 ? PDENS : 0.0;
  const double PDAVG = POWER / (((PI * c.RCORE) * c.RCORE) * 365.76);
  const double PEAK = PDMAX / PDAVG;
  const double REACT = (KEFF - 1.0) / KEFF;
  const std::string results = "\r\n  Reactivity = " + ex::F(12, 9, REACT) + "\r\n  Total Thermal Power = " +
                              ex::E14_7_1P(POWER) + " W \r\n  Average Flux = " + ex::E14_7_1P(AVFLUX) +
                              " n/(cm2.s)\r\n  Radial Peaking Factor = " + ex::F(12, 9, PEAK) + "\r\n";
  const std::string final_iteration =
      "\r\n  External Iteration number = " + ex::I(5, IEXT) + " Keff = " + ex::F(12, 9, KEFF) + "\r\n";

  TempDir dir;
  dir.write("core.dat", deck(num(c.SIDE) + " " + num(c.RCORE) + " " + num(c.RCORE + 1.0) + " 1 1 1.0",
                             num(c.DIF) + " " + num(c.SIG) + " " + num(c.ANI), "1.2 0.003"));
  const RunResult r = run_core2d(dir, c.answer);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  EXPECT_EQ(before_time(dir.read("core.out")), history + jacobi + final_iteration + results);
  const bool video = std::string(c.answer) == "1\n";
  if (video)
    EXPECT_EQ(before_time(r.out), kQuestion + history + jacobi + results);
  else
    EXPECT_EQ(r.out, kQuestion);

  // One node at X = Y = DELTA/2, class 2, with its flux.
  ASSERT_EQ(X, DELTA / 2);
  EXPECT_EQ(dir.read("core.pla"), " " + ex::E14_7(X) + " " + ex::E14_7(X) + "  0.2000000E+01\r\n");
  EXPECT_EQ(dir.read("core.txt"), " " + ex::E14_7(X) + " " + ex::E14_7(X) + " " + ex::E14_7(PHI) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    HandCases, SingleNode,
    ::testing::Values(
        // KEFF settles at the second outer iteration.
        SingleNodeCase{"TwoOuterIterations", 12.0, 7.0, 1.5, 0.03, 0.12, 2, "1\n"},
        SingleNodeCase{"TwoOuterIterationsQuiet", 12.0, 7.0, 1.5, 0.03, 0.12, 2, "2\n"},
        // ANICOR*DELTA^2 equals CO: the first update already leaves KEFF within
        // 1e-7 of 1, and the run ends at outer iteration 1.
        SingleNodeCase{"ConvergedAtOnce", 10.0, 6.0, 1.0, 0.02, 0.1, 1, "1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandCases, MethodOutsideOneToFourRunsTheOuterCapWithoutInnerSolves) {
  TempDir dir;
  dir.write("core.dat", deck("30.0 20.0 25.0 3 9 1.0", "1.5 0.012 0.0168", "1.2 0.003"));
  const RunResult r = run_core2d(dir, "0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kQuestion);
  const std::string out = dir.read("core.out");
  const std::string nan = "         NaN";
  // The flux stays 0: KEFF is 0 after the first update, 0*0/0 after the second.
  const std::string head = "\r\n  External Iteration n.     1 Keff =  0.000000000\r\n"
                           "\r\n  External Iteration n.     2 Keff = " + nan + "\r\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(count(out, "External Iteration n."), 100000u);
  EXPECT_EQ(count(out, "Internal"), 0u);
  EXPECT_EQ(count(out, "Jacobi"), 0u);
  // Iteration 100000 overflows I5, as does the count 100001 of the final block.
  const std::string tail = "\r\n  External Iteration n. 99999 Keff = " + nan + "\r\n"
                           "\r\n  External Iteration n. ***** Keff = " + nan + "\r\n"
                           "\r\n  External Iteration number = ***** Keff = " + nan + "\r\n"
                           "\r\n  Reactivity = " + nan + "\r\n"
                           "  Total Thermal Power =  0.0000000E+00 W \r\n"
                           "  Average Flux =  0.0000000E+00 n/(cm2.s)\r\n"
                           "  Radial Peaking Factor = " + nan + "\r\n";
  const std::string body = before_time(out);
  EXPECT_TRUE(ends_with(body, tail)) << body.substr(body.size() - 600);
  // Every node is core, with zero flux.
  const std::string txt = dir.read("core.txt");
  EXPECT_EQ(count(txt, "\r\n"), 9u);
  EXPECT_EQ(count(txt, "  0.0000000E+00\r\n"), 9u);
  EXPECT_EQ(count(dir.read("core.pla"), "  0.2000000E+01\r\n"), 9u);
}

TEST(HandCases, EmptyMeshRunsToTheOuterCapWithNotANumber) {
  TempDir dir;
  dir.write("core.dat", deck("10.0 4.0 5.0 0 1 1.0", "1.5 0.012 0.0168", "1.2 0.003"));
  const RunResult r = run_core2d(dir, "0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = dir.read("core.out");
  const std::string nan = "         NaN";
  const std::string inner = " Jacobi Internal Iteration n.      1 Max. Error =  0.0000000E+00\r\n";
  // No node: the source total is 0 from the start, so KEFF is 0/0 at once.
  const std::string head = inner + "\r\n  External Iteration n.     1 Keff = " + nan + "\r\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(count(out, inner), 100000u);
  EXPECT_EQ(count(out, "External Iteration n."), 100000u);
  const std::string tail = "\r\n  Jacobi matrix spectral radius = " + nan + "\r\n"
                           "  Optimal Overrelaxation Parameter = " + nan + "\r\n"
                           "\r\n  External Iteration number = ***** Keff = " + nan + "\r\n"
                           "\r\n  Reactivity = " + nan + "\r\n"
                           "  Total Thermal Power =  0.0000000E+00 W \r\n"
                           "  Average Flux =  NaN           n/(cm2.s)\r\n"
                           "  Radial Peaking Factor = " + nan + "\r\n";
  EXPECT_TRUE(ends_with(before_time(out), tail));
  EXPECT_TRUE(dir.exists("core.pla"));
  EXPECT_EQ(dir.read("core.pla"), "");
  EXPECT_EQ(dir.read("core.txt"), "");
}

TEST(HandCases, MeshesWiderThanTheArraysStopWithTheirDiagnostic) {
  struct Case {
    int nmesh;
    const char* array;
    const char* subscript;
  };
  // 101 fits the node arrays but its ring index 102 does not fit PHI: the
  // first inner start-up stops.  102 stops the node loop at node (1, 102).
  for (Case c : {Case{101, "PHI", "subscript 1"}, Case{102, "DIFF", "subscript 2"}}) {
    SCOPED_TRACE(c.nmesh);
    TempDir dir;
    dir.write("core.dat",
              deck("101.0 40.0 45.0 " + std::to_string(c.nmesh) + " 1 1.0", "1.5 0.012 0.0168", "1.2 0.003"));
    const RunResult r = run_core2d(dir, "1\n");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, kQuestion);  // asked before the node loop
    EXPECT_NE(r.err.find(c.array), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.subscript), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("102"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("101"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("core.out"), "");
  }
}

}  // namespace
}  // namespace core2d::testing
