// The power iteration: against the dominant eigenvalue of the same five-point
// operator computed here independently, against the continuous bare-square
// k at second order, and on the paths where no inner solve or no source runs.
#include "outer/power_iteration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/coefficients.hpp"
#include "model/core_map.hpp"
#include "support/hand_deck.hpp"
#include "support/capture_sink.hpp"
#include "outer/expected_fields.hpp"
#include "report/layouts.hpp"
#include "support/line_eigenvalue.hpp"
#include "support/method_param.hpp"
#include "support/solver_workspace.hpp"

namespace core2d::testing {
namespace {

constexpr double kPi = 3.141592653589793;

// A bare homogeneous square: the disc of radius SIDE covers every node.
constexpr double kSide = 50.0, kDif = 1.0, kSig = 0.04, kAni = 0.05;

Head bare_square(int nmesh, int method, double omega) {
  return {kSide, kSide, 2 * kSide, nmesh, method, omega, kDif, kSig, kAni, 1.0, 0.01};
}

struct Converged {
  double KEFF;
  std::int32_t IEXT;
  double PHIMAX;
};

Converged run_bare_square(int nmesh, int method, double omega) {
  auto s = storage_with(bare_square(nmesh, method, omega));
  build_model(*s);
  for (int I = 1; I <= nmesh; ++I)
    for (int J = 1; J <= nmesh; ++J) EXPECT_EQ(s->CLASS[J][I], 2.0);
  DiscardSink discard;
  const OuterResult r = power_iteration(*s, *test_workspace(), discard.sink);
  double phimax = 0.0;
  for (int I = 1; I <= nmesh; ++I)
    for (int J = 1; J <= nmesh; ++J) phimax = std::fmax(phimax, s->PHI[J][I]);
  return {s->KEFF, r.IEXT, phimax};
}

const Converged& jacobi_bare_square(int nmesh) {
  static std::map<int, Converged> runs;
  auto it = runs.find(nmesh);
  if (it == runs.end()) it = runs.emplace(nmesh, run_bare_square(nmesh, 1, 1.0)).first;
  return it->second;
}

// The fundamental mode of the discrete operator separates into the same line
// mode in x and y: KEFF = ANICOR*DELTA^2 / (2*lambda + DELTA^2*SIGCOR).
double discrete_keff(int nmesh) {
  const double delta = kSide / nmesh;
  return kAni * delta * delta / (2.0 * smallest_line_eigenvalue(nmesh, kDif) + delta * delta * kSig);
}

// How far the stopping rule |dK| < 1e-7 can leave KEFF from its limit: with
// the dominance ratio rho of the symmetric modes (the cosine start excites
// no other), the remaining error is below 1e-7*rho/(1-rho); twice that.
double stopping_tolerance(int nmesh) {
  const double delta = kSide / nmesh;
  const double l1 = 4.0 * kDif * std::pow(std::sin(kPi / (2.0 * nmesh)), 2);
  const double l3 = 4.0 * kDif * std::pow(std::sin(3.0 * kPi / (2.0 * nmesh)), 2);
  const double a = delta * delta * kSig;
  const double rho = (2.0 * l1 + a) / (l1 + l3 + a);
  return 2.0 * 1e-7 * rho / (1.0 - rho);
}

TEST(PowerIteration, LineEigenvalueSolverAgreesWithTheClosedForm) {
  // The line operator is the sine transform of the half-cell mesh: its
  // eigenvalues are 4D sin^2(m*pi/(2N)).  Checks the reference itself.
  for (int n : {10, 20, 40}) {
    const double closed = 4.0 * kDif * std::pow(std::sin(kPi / (2.0 * n)), 2);
    EXPECT_NEAR(smallest_line_eigenvalue(n, kDif), closed, 1e-12 * closed) << n;
  }
}

TEST(PowerIteration, BareSquareKeffIsTheDominantEigenvalueOfTheFivePointOperator) {
  for (int n : {10, 20, 40}) {
    SCOPED_TRACE("NMESH " + std::to_string(n));
    const Converged& c = jacobi_bare_square(n);
    EXPECT_LT(c.IEXT, 100);
    // The flux stays where the inner tolerance of 1.0 is reachable.
    EXPECT_LT(c.PHIMAX, 1e15);
    EXPECT_NEAR(c.KEFF, discrete_keff(n), stopping_tolerance(n));
  }
}

// OMEGA 1.5 over-relaxes SOR and LOR; JACOBI and GSEID do not read it.
class PowerIterationEveryMethod : public ::testing::TestWithParam<Method> {};

TEST_P(PowerIterationEveryMethod, ReachesTheSameEigenvalue) {
  const int n = 10;
  const Converged c = run_bare_square(n, GetParam().number, 1.5);
  EXPECT_NEAR(c.KEFF, discrete_keff(n), stopping_tolerance(n));
}

INSTANTIATE_TEST_SUITE_P(, PowerIterationEveryMethod, ::testing::ValuesIn(methods()), method_name);

TEST(PowerIteration, BareSquareKeffApproachesTheContinuousValueAtSecondOrder) {
  // k = ANICOR / (SIGCOR + DIFCOR * 2 * (pi/SIDE)^2) for the continuous
  // square with zero flux on its edge.
  const double k = kAni / (kSig + kDif * 2.0 * std::pow(kPi / kSide, 2));
  const double e10 = jacobi_bare_square(10).KEFF - k;
  const double e20 = jacobi_bare_square(20).KEFF - k;
  const double e40 = jacobi_bare_square(40).KEFF - k;
  EXPECT_GT(e40, 0.0);  // the discrete leakage is the smaller one
  EXPECT_NEAR(e10 / e20, 4.0, 0.05);
  EXPECT_NEAR(e20 / e40, 4.0, 0.05);
}

// A square with one individually given node off the diagonal, so the flux is
// not symmetric in I and J and the two summation orders differ.
std::unique_ptr<Storage> lopsided_square() {
  auto s = storage_with(bare_square(6, 1, 1.0));
  build_model(*s, [](Storage& m) {
    m.DIFF[5][2] = 0.3;
    m.SIGMA[5][2] = 0.02;
    m.ANISIF[5][2] = 0.11;
    m.CLASS[5][2] = 3.0;
  });
  return s;
}

TEST(PowerIteration, NewSourceIsSummedIOuterJInnerAndRescalesKeff) {
  auto s = lopsided_square();
  const double initial = s->SUMSOU;
  CapturedSink cap(false);
  const OuterResult r = power_iteration(*s, *test_workspace(), cap.sink, 1);
  EXPECT_EQ(r.IEXT, 2);  // cap + 1: one outer iteration, not converged

  double by_rows = 0.0, by_columns = 0.0;
  for (int I = 1; I <= 6; ++I)
    for (int J = 1; J <= 6; ++J) {
      EXPECT_EQ(s->SOURCE[J][I], s->ANISIF[J][I] * s->PHI[J][I]);
      by_rows = by_rows + s->ANISIF[J][I] * s->PHI[J][I];
    }
  for (int J = 1; J <= 6; ++J)
    for (int I = 1; I <= 6; ++I) by_columns = by_columns + s->ANISIF[J][I] * s->PHI[J][I];
  ASSERT_NE(by_rows, by_columns) << "the flux no longer tells the orders apart";
  EXPECT_EQ(s->SUMSOU, by_rows);
  EXPECT_EQ(s->KEFF, (1.0 * by_rows) / initial);

  const std::string out = cap.text("core.out");
  const std::string last = "\r\n  External Iteration n.     1 Keff = " + expected::F(12, 9, s->KEFF) + "\r\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);

  // The same run taken one outer iteration further: the update multiplies the
  // previous KEFF by the new total first, then divides by the previous total.
  auto t = lopsided_square();
  DiscardSink discard;
  power_iteration(*t, *test_workspace(), discard.sink, 2);
  ASSERT_NE((s->KEFF * t->SUMSOU) / s->SUMSOU, s->KEFF * (t->SUMSOU / s->SUMSOU))
      << "the run no longer tells the groupings apart";
  EXPECT_EQ(t->KEFF, (s->KEFF * t->SUMSOU) / s->SUMSOU);
}

TEST(PowerIteration, MethodOutsideOneToFourRunsNoInnerSolve) {
  for (int method : {0, 5, -1}) {
    SCOPED_TRACE("METHOD " + std::to_string(method));
    auto s = storage_with(bare_square(3, method, 1.0));
    build_model(*s);
    CapturedSink cap(true);
    const OuterResult r = power_iteration(*s, *test_workspace(), cap.sink, 4);
    EXPECT_EQ(r.IEXT, 5);
    EXPECT_TRUE(std::isnan(s->KEFF));
    for (int I = 0; I <= 4; ++I)
      for (int J = 0; J <= 4; ++J) EXPECT_EQ(s->PHI[J][I], 0.0);
    // 0 * 0 / SUMSOU = 0 first, then 0 * 0 / 0: not a number for good.
    const std::string nan = "         NaN";
    const std::string records = "\r\n  External Iteration n.     1 Keff =  0.000000000\r\n"
                                "\r\n  External Iteration n.     2 Keff = " + nan + "\r\n"
                                "\r\n  External Iteration n.     3 Keff = " + nan + "\r\n"
                                "\r\n  External Iteration n.     4 Keff = " + nan + "\r\n";
    EXPECT_EQ(cap.text("core.out"), records);
    EXPECT_EQ(cap.text("console"), records);
  }
}

// The inner cap given to the power iteration reaches the inner solve of every
// method: on a 6 x 6 bare square far from converged, each of two outer
// iterations sweeps twice, writes two progress records and the warning, then
// its own progress record.
class PowerIterationInnerCap : public ::testing::TestWithParam<Method> {};

TEST_P(PowerIterationInnerCap, ReachesEveryInnerSolve) {
  auto s = storage_with(bare_square(6, GetParam().number, 1.2));
  build_model(*s);
  CapturedSink cap(false);
  const OuterResult r = power_iteration(*s, *test_workspace(), cap.sink, 2, 2);
  EXPECT_EQ(r.IEXT, 3);
  const std::string out = cap.text("core.out");
  std::vector<std::string> kinds;  // one letter per record: I inner, W warning, E outer
  for (std::size_t p = 0; p < out.size();) {
    const std::size_t end = out.find("\r\n", p);
    const std::string line = out.substr(p, end - p);
    if (line.find("Internal Iteration n.") != std::string::npos) kinds.push_back("I");
    if (line.find("<<<<< Warning: Convergence Problems >>>>>") != std::string::npos) kinds.push_back("W");
    if (line.find("External Iteration n.") != std::string::npos) kinds.push_back("E");
    p = end + 2;
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"I", "I", "W", "E", "I", "I", "W", "E"}));
}

INSTANTIATE_TEST_SUITE_P(, PowerIterationInnerCap, ::testing::ValuesIn(methods()), method_name);

TEST(PowerIteration, NoCoreNodeDividesByAZeroSourceTotal) {
  Head h = bare_square(4, 1, 1.0);
  h.RCORE = 1.0;  // the nodes nearest the axis are 8.8 cm from it
  auto s = storage_with(h);
  build_model(*s);
  ASSERT_EQ(s->SUMSOU, 0.0);
  CapturedSink cap(false);
  const OuterResult r = power_iteration(*s, *test_workspace(), cap.sink, 3);
  EXPECT_EQ(r.IEXT, 4);
  EXPECT_TRUE(std::isnan(s->KEFF));
  // Each Jacobi call finds the zero flux settled after its second sweep.
  const std::string one = " Jacobi Internal Iteration n.      1 Max. Error =  0.0000000E+00\r\n";
  std::string records;
  for (int k = 1; k <= 3; ++k)
    records += one + "\r\n  External Iteration n.     " + std::to_string(k) + " Keff =          NaN\r\n";
  EXPECT_EQ(cap.text("core.out"), records);
  EXPECT_TRUE(std::isnan(r.SPRAD));  // sqrt(0/0), then not-a-number changes
}

TEST(PowerIteration, OuterProgressRecordOfTheWorkedExample) {
  CapturedSink cap(true);
  cap.sink.progress(layouts::OUTER_PROGRESS, {3, 0.988});
  EXPECT_EQ(cap.text("console"), "\r\n  External Iteration n.     3 Keff =  0.988000000\r\n");
  EXPECT_EQ(cap.text("core.out"), cap.text("console"));
}

}  // namespace
}  // namespace core2d::testing
