// The sweeps of the four methods against reference sweeps written here from
// the node and line equations (not through the solvers' own node formulas);
// Gauss-Seidel, point over-relaxation and line over-relaxation in detail:
// hand-worked meshes of one and four nodes, and the degenerate meshes.
//
// A call with cap k stops after exactly k sweeps (warning, ITIN = k + 1), which
// is how single sweeps are observed.  Calls expected to end early run with a
// small cap, so that a faulty solver fails fast instead of sweeping and
// writing records ten million times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/storage.hpp"
#include "support/run_binary.hpp"
#include "records/output_channel.hpp"
#include "report/sink.hpp"
#include "solvers/methods.hpp"
#include "solvers/solvers.hpp"
#include "support/method_param.hpp"
#include "support/solver_workspace.hpp"

namespace core2d {
namespace {

// The methods of this file by their METHOD numbers.
enum class Kind : std::int32_t { JACOBI = 1, GS = 2, SOR = 3, LOR = 4 };

// The name a method's progress records carry, by METHOD.
const char* label(std::int32_t METHOD) {
  switch (METHOD) {
    case 1: return "Jacobi";
    case 2: return "GS";
    case 3: return "SOR";
    case 4: return "LOR";
  }
  return "?";
}

// One progress record as core.out holds it.
std::string record(std::int32_t METHOD, const char* itin6, const char* errmax14) {
  return std::string(" ") + label(METHOD) + " Internal Iteration n. " + itin6 + " Max. Error = " + errmax14 + "\r\n";
}
std::string record(Kind m, const char* itin6, const char* errmax14) {
  return record(static_cast<std::int32_t>(m), itin6, errmax14);
}

// Deterministic values in [lo, hi) that are not short binary fractions, so
// that the grouping of every sum shows in the last bits.
double spread(double lo, double hi, int k, int I, int J) {
  const double x = 0.6180339887498949 * (7919 * k + 31 * I + 17 * J);
  return lo + (hi - lo) * (x - std::floor(x));
}

class InnerSolve : public ::testing::Test {
 protected:
  core2d::testing::TempDir dir;
  std::unique_ptr<Storage> store = std::make_unique<Storage>();
  Storage& s = *store;
  std::unique_ptr<OutputChannel> console = std::make_unique<OutputChannel>(0, dir.file("console"));
  std::unique_ptr<OutputChannel> out = std::make_unique<OutputChannel>(6, dir.file("core.out"));
  std::unique_ptr<OutputChannel> pla = std::make_unique<OutputChannel>(7, dir.file("core.pla"));
  std::unique_ptr<OutputChannel> txt = std::make_unique<OutputChannel>(8, dir.file("core.txt"));
  Sink sink{*console, *out, *pla, *txt, false};
  std::size_t seen = 0;  // length of core.out already returned by new_records()

  std::unique_ptr<Workspace> work = core2d::testing::test_workspace();

  std::int32_t run(const Method& m, std::int32_t IEXT, std::int32_t cap = 1000) {
    std::int32_t ITIN = -1;
    double SPRAD = 0.0;
    m.solve(s, *work, sink, ITIN, SPRAD, IEXT, cap);
    return ITIN;
  }
  std::int32_t run(Kind m, std::int32_t IEXT, std::int32_t cap = 1000) {
    return run(*find_method(static_cast<std::int32_t>(m)), IEXT, cap);
  }

  // What core.out received since the last call.
  std::string new_records() {
    out->flush();
    const std::string all = dir.read("core.out");
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }

  // An N x N mesh with unequal, non-symmetric couplings; every centre
  // coefficient exceeds the sum of its couplings by a quarter, so the point
  // Jacobi radius is at most 0.8 and every method converges.  The flux is of
  // the order of a few thousand.
  void varied(int N) {
    s.NMESH = N;
    s.DELTA = 1.7;
    s.KEFF = 0.93;
    for (int J = 1; J <= N; ++J) {
      for (int I = 1; I <= N; ++I) {
        s.CE[J][I] = spread(0.8, 1.6, 1, I, J);
        s.CW[J][I] = spread(0.8, 1.6, 2, I, J);
        s.CN[J][I] = spread(0.8, 1.6, 3, I, J);
        s.CS[J][I] = spread(0.8, 1.6, 4, I, J);
        s.CO[J][I] = 1.25 * (((s.CE[J][I] + s.CW[J][I]) + s.CN[J][I]) + s.CS[J][I]);
        s.SOURCE[J][I] = spread(300.0, 1300.0, 5, I, J);
      }
    }
  }
};

// ---------------------------------------------------------------------------
// Reference arithmetic, written from the node and line equations with the
// grouping the solvers must use.  They work on a copy of the storage.

void ref_start_up(Storage& r) {
  const double D2 = r.DELTA * r.DELTA;
  const int N = r.NMESH;
  for (int J = 0; J <= N + 1; ++J)
    for (int I = 0; I <= N + 1; ++I)
      r.PHI[J][I] = (I == 0 || J == 0 || I == N + 1 || J == N + 1)
                        ? 0.0
                        : ((D2 * r.SOURCE[J][I]) / r.CO[J][I]) / r.KEFF;
}

// Point Jacobi: every node from the previous sweep's values, the couplings
// summed east, north, west, south in that order.
void ref_jacobi_sweep(Storage& r) {
  const double D2 = r.DELTA * r.DELTA;
  auto old = std::make_unique<Storage>(r);
  const NodeArray& p = old->PHI;
  for (int J = 1; J <= r.NMESH; ++J) {
    for (int I = 1; I <= r.NMESH; ++I) {
      const double sum = ((r.CE[J][I] * p[J][I + 1] + r.CN[J][I] * p[J + 1][I]) + r.CW[J][I] * p[J][I - 1]) +
                         r.CS[J][I] * p[J - 1][I];
      r.PHI[J][I] = (sum + (D2 * r.SOURCE[J][I]) / r.KEFF) / r.CO[J][I];
    }
  }
}

// Gauss-Seidel (relax false) or point over-relaxation, in place, J outer.
void ref_point_sweep(Storage& r, bool relax) {
  const double D2 = r.DELTA * r.DELTA;
  for (int J = 1; J <= r.NMESH; ++J) {
    for (int I = 1; I <= r.NMESH; ++I) {
      const double a = r.CE[J][I] * r.PHI[J][I + 1] + r.CN[J][I] * r.PHI[J + 1][I];
      const double b = r.CW[J][I] * r.PHI[J][I - 1] + r.CS[J][I] * r.PHI[J - 1][I];
      const double g = ((a + b) + (D2 * r.SOURCE[J][I]) / r.KEFF) / r.CO[J][I];
      const double old = r.PHI[J][I];
      r.PHI[J][I] = relax ? (g - old) * r.OMEGA + old : g;
    }
  }
}

// The Thomas algorithm in the required form: one reciprocal per row, each
// row's two quantities multiplied by it.
void ref_thomas(int n, const double* a, const double* b, const double* c, const double* d, double* v) {
  std::vector<double> alef(n + 1), bet(n + 1);
  double R = 1.0 / b[1];
  alef[1] = c[1] * R;
  bet[1] = d[1] * R;
  for (int i = 2; i <= n; ++i) {
    R = 1.0 / (b[i] - a[i] * alef[i - 1]);
    alef[i] = c[i] * R;
    bet[i] = (d[i] - a[i] * bet[i - 1]) * R;
  }
  v[n] = bet[n];
  for (int i = n - 1; i >= 1; --i) v[i] = bet[i] - alef[i] * v[i + 1];
}

// Line over-relaxation, rows of constant J from south to north.  `regrouped`
// sums the two neighbouring rows before adding them to the source, a grouping
// the solver must not use; it only shows that the data can tell the two apart.
void ref_line_sweep(Storage& r, bool regrouped = false) {
  const double D2 = r.DELTA * r.DELTA;
  const int N = r.NMESH;
  const double w = r.OMEGA;
  std::vector<double> a(N + 1), b(N + 1), c(N + 1), d(N + 1), v(N + 1);
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      a[I] = 0.0 - r.CW[J][I];
      b[I] = r.CO[J][I];
      c[I] = 0.0 - r.CE[J][I];
      const double src = (D2 * r.SOURCE[J][I]) / r.KEFF;
      const double south = r.CS[J][I] * r.PHI[J - 1][I];
      const double north = r.CN[J][I] * r.PHI[J + 1][I];
      const double rows = regrouped ? src + (south + north) : (src + south) + north;
      const double own =
          ((0.0 - r.CW[J][I] * r.PHI[J][I - 1]) + r.CO[J][I] * r.PHI[J][I]) - r.CE[J][I] * r.PHI[J][I + 1];
      d[I] = w * rows + (1.0 - w) * own;
    }
    ref_thomas(N, a.data(), b.data(), c.data(), d.data(), v.data());
    for (int I = 1; I <= N; ++I) r.PHI[J][I] = v[I];
  }
}

int differing_nodes(const Storage& x, const Storage& y) {
  int n = 0;
  for (int J = 0; J <= x.NMESH + 1; ++J)
    for (int I = 0; I <= x.NMESH + 1; ++I) n += x.PHI[J][I] != y.PHI[J][I];
  return n;
}

// ---------------------------------------------------------------------------

struct SweepCase {
  const char* name;
  Kind method;
  double omega;
  int N;  // 7: node by node; 23: the wavefront of GSEID and SOR, and vector bodies with a scalar tail
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class SweepArithmetic : public InnerSolve, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepArithmetic, EverySweepMatchesTheReferenceBitForBit) {
  const SweepCase& c = GetParam();
  varied(c.N);
  s.OMEGA = c.omega;
  auto ref = std::make_unique<Storage>(s);
  ref_start_up(*ref);
  for (int k = 1; k <= 3; ++k) {
    if (c.method == Kind::LOR)
      ref_line_sweep(*ref);
    else if (c.method == Kind::JACOBI)
      ref_jacobi_sweep(*ref);
    else
      ref_point_sweep(*ref, c.method == Kind::SOR);
    EXPECT_EQ(run(c.method, 1, k), k + 1);
    EXPECT_EQ(differing_nodes(s, *ref), 0) << "after sweep " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(, SweepArithmetic,
                         ::testing::Values(SweepCase{"Jacobi", Kind::JACOBI, 1.0, 7},
                                           SweepCase{"JacobiLarger", Kind::JACOBI, 1.0, 23},
                                           SweepCase{"GaussSeidel", Kind::GS, 1.0, 7},
                                           SweepCase{"GaussSeidelWavefront", Kind::GS, 1.0, 23},
                                           SweepCase{"SorOver", Kind::SOR, 1.3, 7},
                                           SweepCase{"SorUnder", Kind::SOR, 0.7, 7},
                                           SweepCase{"SorWavefront", Kind::SOR, 1.3, 23},
                                           SweepCase{"LineGaussSeidel", Kind::LOR, 1.0, 7},
                                           SweepCase{"LorOver", Kind::LOR, 1.3, 7},
                                           SweepCase{"LorLarger", Kind::LOR, 1.3, 23}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InnerSolve, LineRightHandSideGroupingIsSeenByTheReference) {
  // Guards the strength of the LOR cases above: on these data the neighbouring
  // rows added in another order change the result.
  varied(7);
  s.OMEGA = 1.3;
  auto doc = std::make_unique<Storage>(s);
  auto other = std::make_unique<Storage>(s);
  ref_start_up(*doc);
  ref_start_up(*other);
  ref_line_sweep(*doc);
  ref_line_sweep(*other, true);
  EXPECT_GT(differing_nodes(*doc, *other), 0);
}

TEST_F(InnerSolve, LineSweepSolvesEachRowAgainstTheNewSouthAndOldNorthRows) {
  // Independent of any elimination order: after one sweep every row V satisfies
  //   L V = OMEGA r + (1 - OMEGA) L old,
  // L the row operator (-CW, CO, -CE), r the source plus CS times this sweep's
  // row below plus CN times the previous sweep's row above.  OMEGA 1 is line
  // Gauss-Seidel.
  for (const double w : {1.0, 1.5}) {
    varied(6);
    s.OMEGA = w;
    auto before = std::make_unique<Storage>(s);
    ref_start_up(*before);
    ASSERT_EQ(run(Kind::LOR, 1, 1), 2);
    const double D2 = s.DELTA * s.DELTA;
    const int N = s.NMESH;
    for (int J = 1; J <= N; ++J) {
      for (int I = 1; I <= N; ++I) {
        auto L = [&](const NodeArray& p) {
          return s.CO[J][I] * p[J][I] - s.CW[J][I] * p[J][I - 1] - s.CE[J][I] * p[J][I + 1];
        };
        const double r = D2 * s.SOURCE[J][I] / s.KEFF + s.CS[J][I] * s.PHI[J - 1][I] +
                         s.CN[J][I] * before->PHI[J + 1][I];
        const double rhs = w * r + (1.0 - w) * L(before->PHI);
        EXPECT_NEAR(L(s.PHI), rhs, 1e-12 * std::fabs(rhs)) << "OMEGA " << w << " node " << I << "," << J;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Point over-relaxation with OMEGA 1 against Gauss-Seidel.
//
// With OMEGA 1 a node becomes (g - old) + old instead of g.  When g and old
// have the same sign and lie within a factor 2 of each other, g - old is exact
// (Sterbenz) and so is the sum, which is then g itself: near the solution the
// two methods are bit-identical, records included.  Far from it, as in the
// first sweeps after the start-up, a node can differ from g in the last bit
// at the scale of old, and such differences are carried along but stay at
// rounding level.

TEST_F(InnerSolve, SorWithOmegaOneIsGaussSeidelBitForBitNearTheSolution) {
  varied(7);
  s.OMEGA = 1.0;
  run(Kind::GS, 1);
  s.KEFF = 0.9;  // a new outer iteration: every node moves by a few per cent
  auto start = std::make_unique<Storage>(s);
  new_records();

  const std::int32_t gs_itin = run(Kind::GS, 2);
  const std::string gs = new_records();
  auto gs_phi = std::make_unique<Storage>(s);

  s = *start;
  const std::int32_t sor_itin = run(Kind::SOR, 2);
  const std::string sor = new_records();

  EXPECT_GT(gs_itin, 3);
  EXPECT_EQ(sor_itin, gs_itin);
  EXPECT_EQ(differing_nodes(s, *gs_phi), 0);
  // Same records but for the method's name.
  std::string relabelled = gs;
  for (std::size_t p = 0; (p = relabelled.find(" GS ", p)) != std::string::npos; p += 5)
    relabelled.replace(p, 4, " SOR ");
  EXPECT_EQ(sor, relabelled);
}

TEST_F(InnerSolve, SorWithOmegaOneFollowsGaussSeidelFromTheStartUp) {
  varied(7);
  s.OMEGA = 1.0;
  auto start = std::make_unique<Storage>(s);
  const std::int32_t gs_itin = run(Kind::GS, 1);
  auto gs_phi = std::make_unique<Storage>(s);
  s = *start;
  EXPECT_EQ(run(Kind::SOR, 1), gs_itin);
  for (int J = 1; J <= s.NMESH; ++J)
    for (int I = 1; I <= s.NMESH; ++I)
      EXPECT_NEAR(s.PHI[J][I], gs_phi->PHI[J][I], 1e-13 * gs_phi->PHI[J][I]) << I << "," << J;
}

TEST_F(InnerSolve, SorWithOmegaOneRoundsTheDifferenceAndTheSumOnTheirOwn) {
  // One node, old value 1, Gauss-Seidel value g = 3*2^-54.  g - 1 is halfway
  // between two doubles and rounds to the even one, -(1 - 2^-52); adding 1
  // back gives 2^-52, not g.
  s.NMESH = 1;
  s.DELTA = 1.0;
  s.KEFF = 1.0;
  s.OMEGA = 1.0;
  s.CO[1][1] = 1.0;
  s.SOURCE[1][1] = std::ldexp(3.0, -54);
  s.PHI[1][1] = 1.0;
  run(Kind::GS, 2, 1);
  EXPECT_EQ(s.PHI[1][1], std::ldexp(3.0, -54));
  s.PHI[1][1] = 1.0;
  run(Kind::SOR, 2, 1);
  EXPECT_EQ(s.PHI[1][1], std::ldexp(1.0, -52));
}

TEST_F(InnerSolve, SorWithOmegaZeroKeepsTheStartingFlux) {
  varied(5);
  s.OMEGA = 0.0;
  auto ref = std::make_unique<Storage>(s);
  ref_start_up(*ref);
  const std::string zero = record(Kind::SOR, "     1", " 0.0000000E+00");

  EXPECT_EQ(run(Kind::SOR, 1), 2);
  EXPECT_EQ(new_records(), zero);
  EXPECT_EQ(differing_nodes(s, *ref), 0);

  // A later outer iteration, from a flux far from the solution.
  for (int J = 1; J <= s.NMESH; ++J)
    for (int I = 1; I <= s.NMESH; ++I) s.PHI[J][I] *= 3.7;
  *ref = s;
  EXPECT_EQ(run(Kind::SOR, 2), 2);
  EXPECT_EQ(new_records(), zero);
  EXPECT_EQ(differing_nodes(s, *ref), 0);
}

TEST_F(InnerSolve, SorScalesTheStepAndMeasuresTheRelaxedChange) {
  // One node, neighbours on the ring, Gauss-Seidel value g = 12 every sweep.
  // OMEGA 1.5 from 10: 13 (change 3), then 11.5 (change 1.5), then 12.25
  // (change 0.75, converged at iteration 3).
  s.NMESH = 1;
  s.DELTA = 1.0;
  s.KEFF = 1.0;
  s.OMEGA = 1.5;
  s.CO[1][1] = 1.0;
  s.SOURCE[1][1] = 12.0;

  s.PHI[1][1] = 10.0;
  EXPECT_EQ(run(Kind::SOR, 2, 1), 2);
  EXPECT_EQ(s.PHI[1][1], 13.0);
  EXPECT_EQ(new_records(), record(Kind::SOR, "     1", " 0.3000000E+01") +
                               "\r\n <<<<< Warning: Convergence Problems >>>>>\r\n");

  s.PHI[1][1] = 10.0;
  EXPECT_EQ(run(Kind::SOR, 2), 3);
  EXPECT_EQ(s.PHI[1][1], 12.25);
  EXPECT_EQ(new_records(), record(Kind::SOR, "     1", " 0.3000000E+01") +
                               record(Kind::SOR, "     2", " 0.1500000E+01"));
}

TEST_F(InnerSolve, GaussSeidelOnOneNodeEndsEveryCallAtTheSecondIteration) {
  // All four neighbours are on the ring, so every sweep gives
  // ((0 + 0) + (4*6)/0.75)/2 = 16.
  s.NMESH = 1;
  s.DELTA = 2.0;
  s.KEFF = 0.75;
  s.CE[1][1] = s.CW[1][1] = s.CN[1][1] = s.CS[1][1] = 0.5;
  s.CO[1][1] = 2.0;
  s.SOURCE[1][1] = 6.0;

  EXPECT_EQ(run(Kind::GS, 1), 2);  // the start-up already gives 16
  EXPECT_EQ(s.PHI[1][1], 16.0);
  EXPECT_EQ(new_records(), record(Kind::GS, "     1", " 0.0000000E+00"));

  s.PHI[1][1] = 1000.0;
  EXPECT_EQ(run(Kind::GS, 2), 2);
  EXPECT_EQ(s.PHI[1][1], 16.0);
  EXPECT_EQ(new_records(), record(Kind::GS, "     1", " 0.9840000E+03"));
}

// ---------------------------------------------------------------------------
// A 2 x 2 mesh worked by hand: all couplings 1, CO 4, DELTA 1, KEFF 1,
// SOURCE 64 at (1,1) and 16 at (2,1), starting from zero flux.  Visiting
// (1,1), (2,1), (1,2), (2,2) with the latest values, the first Gauss-Seidel
// sweep gives 16, (16 + 16)/4 = 8, 16/4 = 4, (4 + 8)/4 = 3; a Jacobi sweep
// would give 16, 4, 0, 0, and the descending order 16, 4, 0, 0 as well.
// (Visiting I outer and J inner gives the same iterates as J outer and I inner
// on a five-point mesh: both update the west and south neighbours of a node
// before the node and its east and north neighbours after it.)

struct HandCase {
  const char* name;
  Kind method;
  double omega;
  double sweep1[4];  // (1,1), (2,1), (1,2), (2,2)
  const char* error1;
  double sweep2[4];
  const char* error2;
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class HandWorked : public InnerSolve, public ::testing::WithParamInterface<HandCase> {
 protected:
  void two_by_two() {
    s.NMESH = 2;
    s.DELTA = 1.0;
    s.KEFF = 1.0;
    for (int J = 1; J <= 2; ++J) {
      for (int I = 1; I <= 2; ++I) {
        s.CE[J][I] = s.CW[J][I] = s.CN[J][I] = s.CS[J][I] = 1.0;
        s.CO[J][I] = 4.0;
      }
    }
    s.SOURCE[1][1] = 64.0;
    s.SOURCE[1][2] = 16.0;  // node (2,1)
  }
  void expect_flux(const double (&v)[4], int sweep) {
    EXPECT_EQ(s.PHI[1][1], v[0]) << "(1,1) after sweep " << sweep;
    EXPECT_EQ(s.PHI[1][2], v[1]) << "(2,1) after sweep " << sweep;
    EXPECT_EQ(s.PHI[2][1], v[2]) << "(1,2) after sweep " << sweep;
    EXPECT_EQ(s.PHI[2][2], v[3]) << "(2,2) after sweep " << sweep;
  }
};

TEST_P(HandWorked, TwoSweepsInTheRequiredOrder) {
  const HandCase& c = GetParam();
  const std::string warning = "\r\n <<<<< Warning: Convergence Problems >>>>>\r\n";
  two_by_two();
  s.OMEGA = c.omega;
  EXPECT_EQ(run(c.method, 2, 1), 2);
  expect_flux(c.sweep1, 1);
  EXPECT_EQ(new_records(), record(c.method, "     1", c.error1) + warning);

  for (auto& row : s.PHI)
    for (double& v : row) v = 0.0;
  EXPECT_EQ(run(c.method, 2, 2), 3);
  expect_flux(c.sweep2, 2);
  EXPECT_EQ(new_records(),
            record(c.method, "     1", c.error1) + record(c.method, "     2", c.error2) + warning);
}

// Sweep 2 of Gauss-Seidel: (8 + 4 + 64)/4 = 19, (3 + 19 + 16)/4 = 9.5,
// (3 + 19)/4 = 5.5, (5.5 + 9.5)/4 = 3.75; largest change 3.
// OMEGA 1.5, sweep 1: g = 16, 10, 6, 6 relaxed from 0 to 24, 15, 9, 9;
// sweep 2: g = 22, 11.5, 7.5, 4.125 relaxed to 21, 9.75, 6.75, 1.6875; largest
// change |1.6875 - 9| = 7.3125.
INSTANTIATE_TEST_SUITE_P(
    , HandWorked,
    ::testing::Values(HandCase{"GaussSeidel", Kind::GS, 1.0, {16, 8, 4, 3}, " 0.1600000E+02",
                               {19, 9.5, 5.5, 3.75}, " 0.3000000E+01"},
                      HandCase{"Sor", Kind::SOR, 1.5, {24, 15, 9, 9}, " 0.2400000E+02",
                               {21, 9.75, 6.75, 1.6875}, " 0.7312500E+01"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

class EmptyMesh : public InnerSolve, public ::testing::WithParamInterface<Method> {};

TEST_P(EmptyMesh, WritesOneZeroRecordAndEndsAtTheSecondIteration) {
  // N = 0 or less: no node is swept, no line is solved (a line solve of no
  // unknowns would stop the run), the line vectors are never touched, and no
  // sweep of any vector width reads outside the arrays (the sanitizers
  // watch): an NMESH below 0 forms no row length or ring row from itself.
  const Method& m = GetParam();
  for (const std::int32_t N : {0, -1, -5, INT32_MIN}) {
    SCOPED_TRACE("NMESH " + std::to_string(N));
    core2d::testing::on_every_width([&](Workspace& w) {
      s.NMESH = N;
      s.DELTA = 3.0;
      s.KEFF = 1.0;
      s.OMEGA = 1.4;
      for (double* vec : {s.A, s.B, s.C, s.D, s.V, s.ALEF, s.BET})
        for (int i = 0; i <= kUpper; ++i) vec[i] = -5.0;
      for (const std::int32_t IEXT : {1, 2}) {
        std::int32_t ITIN = -1;
        double SPRAD = 0.0;
        m.solve(s, w, sink, ITIN, SPRAD, IEXT, 1000);
        EXPECT_EQ(ITIN, 2);
        EXPECT_EQ(new_records(), record(m.number, "     1", " 0.0000000E+00"));
      }
      for (const double* vec : {s.A, s.B, s.C, s.D, s.V, s.ALEF, s.BET})
        for (int i = 0; i <= kUpper; ++i) EXPECT_EQ(vec[i], -5.0);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(, EmptyMesh, ::testing::ValuesIn(methods()), core2d::testing::method_name);

TEST_F(InnerSolve, LineSolveOfOneNodeMultipliesByTheReciprocal) {
  // One node: V(1) = D(1)*(1.0/CO).  With DELTA 7, SOURCE 1, CO 49 and OMEGA 1
  // the start-up gives (49/49)/1 = 1, the sweep 49*(1/49), the double below 1.
  s.NMESH = 1;
  s.DELTA = 7.0;
  s.KEFF = 1.0;
  s.OMEGA = 1.0;
  s.CE[1][1] = s.CW[1][1] = s.CN[1][1] = s.CS[1][1] = 12.0;
  s.CO[1][1] = 49.0;
  s.SOURCE[1][1] = 1.0;
  EXPECT_EQ(run(Kind::LOR, 1), 2);
  EXPECT_EQ(s.PHI[1][1], 0.9999999999999999);
  EXPECT_EQ(new_records(), record(Kind::LOR, "     1", " 0.1110223E-15"));  // 2^-53

  // OMEGA 1.5 from 10: D(1) = 1.5*((49 + 12*0) + 12*0) + (1 - 1.5)*(((0 - 12*0) + 49*10) - 12*0)
  // = 73.5 - 245 = -171.5, and -171.5*(1/49) is -3.5 only up to rounding.
  s.OMEGA = 1.5;
  s.PHI[1][1] = 10.0;
  EXPECT_EQ(run(Kind::LOR, 2, 1), 2);
  EXPECT_EQ(s.PHI[1][1], -171.5 * (1.0 / 49.0));
}

}  // namespace
}  // namespace core2d
