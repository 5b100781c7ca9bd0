// The fast sweeps against the node-by-node sweeps they replace, and the
// solvers (which run the fast sweeps) against the same solvers run with the
// node-by-node sweeps, for every method of the table, the sweeps at every
// vector width.  Every node, ERRMAX, ITIN, SPRAD and every record must agree
// to the bit, on random grids with not-a-number and infinite values and on a
// real reflected core.
#include "solvers/fast_sweeps.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "base/observer.hpp"
#include "base/stop.hpp"
#include "model/setup.hpp"
#include "support/random_grid.hpp"
#include "support/capture_sink.hpp"
#include "solvers/methods.hpp"
#include "solvers/plain_sweeps.hpp"
#include "solvers/solvers.hpp"
#include "support/method_param.hpp"
#include "support/solver_workspace.hpp"

namespace core2d {
namespace {

using core2d::testing::RandomGrid;

// Two doubles are the same value when their bits agree, or when both are not
// a number: which of two NaN operands an operation passes on depends on the
// operand order the compiler picks, and every NaN is written as NaN.
bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult same_nodes(const NodeArray& plain, const NodeArray& fast) {
  for (int J = 0; J < kStride; ++J)
    for (int I = 0; I < kStride; ++I)
      if (!same(plain[J][I], fast[J][I]))
        return ::testing::AssertionFailure()
               << "node (" << I << "," << J << "): plain " << plain[J][I] << " fast " << fast[J][I];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_line(const LineVector& plain, const LineVector& fast) {
  for (int I = 0; I < kStride; ++I)
    if (!same(plain[I], fast[I]))
      return ::testing::AssertionFailure() << "entry " << I << ": plain " << plain[I] << " fast " << fast[I];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_bits(double plain, double fast) {
  if (std::bit_cast<std::uint64_t>(plain) == std::bit_cast<std::uint64_t>(fast)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "plain " << plain << " fast " << fast;
}


// Three successive sweeps of both kinds from the same state; after each one
// the whole state, the line vectors and ERRMAX (and for JACOBI the sum of
// squares) must agree.
void expect_same_sweeps(const Method& m, const Storage& start, Workspace& w) {
  auto plain = std::make_unique<Storage>(start);
  auto fast = std::make_unique<Storage>(start);
  const double DELTA2 = start.DELTA * start.DELTA;
  m.fast().start(*fast, w, DELTA2);
  for (int sweep = 1; sweep <= 3; ++sweep) {
    SCOPED_TRACE(std::string(m.name) + " sweep " + std::to_string(sweep));
    double SUMSQ = 0;
    const double plain_errmax = m.plain_sweep(*plain, DELTA2, SUMSQ);
    const double fast_errmax = m.fast().sweep(*fast, w, sweep);
    m.fast().finish(*fast, w);
    if (m.spectral_radius) {
      const double fast_sumsq = fast::sum_of_squares(fast::jacobi_changes(w, sweep), start.NMESH);
      EXPECT_TRUE(same(SUMSQ, fast_sumsq)) << "SUMSQ: plain " << SUMSQ << " fast " << fast_sumsq;
    }
    EXPECT_TRUE(same_bits(plain_errmax, fast_errmax)) << "ERRMAX";
    ASSERT_TRUE(same_nodes(plain->PHI, fast->PHI)) << "PHI";
    ASSERT_TRUE(same_nodes(plain->OLDPHI, fast->OLDPHI)) << "OLDPHI";
    EXPECT_TRUE(same_line(plain->A, fast->A)) << "A";
    EXPECT_TRUE(same_line(plain->B, fast->B)) << "B";
    EXPECT_TRUE(same_line(plain->C, fast->C)) << "C";
    EXPECT_TRUE(same_line(plain->D, fast->D)) << "D";
    EXPECT_TRUE(same_line(plain->V, fast->V)) << "V";
    EXPECT_TRUE(same_line(plain->ALEF, fast->ALEF)) << "ALEF";
    EXPECT_TRUE(same_line(plain->BET, fast->BET)) << "BET";
  }
}

// Mesh sizes around every boundary of the fast code: no node, one node, odd
// and even row lengths against the vector widths, the wavefront's rows with
// the ring filling its lanes exactly (N + 2 a multiple of eight: 6, 14, 22)
// or not, the LOR pipeline's bands, and the largest meshes.
constexpr int kSizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 14, 15, 19, 20, 21, 22, 39, 40, 41, 47, 60, 80, 98, 99, 100};

class FastSweeps : public ::testing::TestWithParam<Method> {};

TEST_P(FastSweeps, MatchPlainSweepsOnRandomGrids) {
  testing::on_every_width([&](Workspace& w) {
    std::uint64_t seed = 1 + 100 * static_cast<std::uint64_t>(GetParam().number);
    for (double special : {0.0, 0.002, 0.05}) {
      for (int N : kSizes) {
        SCOPED_TRACE("N = " + std::to_string(N) + ", special rate " + std::to_string(special) + ", seed " +
                     std::to_string(seed));
        auto s = std::make_unique<Storage>();
        RandomGrid(seed++, special).fill(*s, N);
        expect_same_sweeps(GetParam(), *s, w);
      }
    }
  });
}

// Values at the edge of what the relaxation and the pivots can take.
TEST_P(FastSweeps, MatchPlainSweepsAtExtremeParameters) {
  testing::on_every_width([&](Workspace& w) {
    std::uint64_t seed = 1000 + 100 * static_cast<std::uint64_t>(GetParam().number);
    for (double OMEGA : {0.0, 1.0, -0.5, 2.5, std::numeric_limits<double>::quiet_NaN()}) {
      for (double KEFF : {1.0, 0.0, -0.0, std::numeric_limits<double>::infinity()}) {
        for (int N : {1, 17, 100}) {
          SCOPED_TRACE("OMEGA " + std::to_string(OMEGA) + " KEFF " + std::to_string(KEFF) + " N " +
                       std::to_string(N));
          auto s = std::make_unique<Storage>();
          RandomGrid(seed++, 0.0).fill(*s, N);
          s->OMEGA = OMEGA;
          s->KEFF = KEFF;
          expect_same_sweeps(GetParam(), *s, w);
        }
      }
    }
  });
}

// A zero centre coefficient makes a pivot or a node infinite or NaN, which
// then spreads through the following sweeps.
TEST_P(FastSweeps, MatchPlainSweepsThroughZeroPivots) {
  testing::on_every_width([&](Workspace& w) {
    for (int N : {2, 16, 33, 100}) {
      auto s = std::make_unique<Storage>();
      RandomGrid(77 + N, 0.0).fill(*s, N);
      s->CO[N / 2 + 1][N / 2 + 1] = 0.0;
      s->CO[1][N] = 0.0;
      SCOPED_TRACE(std::string("N = ") + std::to_string(N));
      expect_same_sweeps(GetParam(), *s, w);
    }
  });
}

// Each coupling held once for both directions, CW(I,J) = CE(I-1,J) and
// CS(I,J) = CN(I,J-1), and OLDPHI = PHI, as in a run: the sweeps may then
// read one coupling per face.  Each case below breaks one condition at one
// node by one unit in the last place (or leaves them all), and the sweeps must
// still give the plain values.
TEST_P(FastSweeps, MatchPlainSweepsWithOneCouplingPerFace) {
  enum Break { kNothing, kWestCoupling, kSouthCoupling, kOldFlux };
  struct Case {
    Break what;
    int I, J;  // the node broken, 0 for N
  };
  const Case cases[] = {{kNothing, 0, 0},      {kWestCoupling, 2, 1}, {kWestCoupling, 0, 0},
                        {kSouthCoupling, 1, 2}, {kSouthCoupling, 0, 0}, {kOldFlux, 1, 1},
                        {kOldFlux, 0, 0}};
  testing::on_every_width([&](Workspace& w) {
    std::uint64_t seed = 3000 + 100 * static_cast<std::uint64_t>(GetParam().number);
    for (double special : {0.0, 0.01}) {
      for (int N : {20, 21, 40, 41, 100}) {
        for (const Case& c : cases) {
          auto s = std::make_unique<Storage>();
          RandomGrid(seed++, special).fill(*s, N);
          for (int J = 0; J < kStride; ++J)
            for (int I = 0; I < kStride; ++I) {
              if (I >= 2) s->CW[J][I] = s->CE[J][I - 1];
              if (J >= 2) s->CS[J][I] = s->CN[J - 1][I];
              s->OLDPHI[J][I] = s->PHI[J][I];
            }
          const int I = c.I == 0 ? N : c.I, J = c.J == 0 ? N : c.J;
          double& x = c.what == kWestCoupling ? s->CW[J][I] : c.what == kSouthCoupling ? s->CS[J][I] : s->OLDPHI[J][I];
          if (c.what != kNothing) x = std::nextafter(x, std::numeric_limits<double>::infinity());
          SCOPED_TRACE("N = " + std::to_string(N) + ", broken " + std::to_string(c.what) + " at (" +
                       std::to_string(I) + "," + std::to_string(J) + "), special rate " + std::to_string(special));
          expect_same_sweeps(GetParam(), *s, w);
        }
      }
    }
  });
}

// Several sweeps with the state brought up to date only after the last, as a
// solver call runs them: each sweep's ERRMAX (and JACOBI's sum of squares)
// and the final state must be the plain sweeps'.  With PHI and OLDPHI equal
// on the ring (as in a run, where JACOBI may then alternate between the two
// arrays) and differing there (where it may not), on sizes around the
// vector widths.
TEST_P(FastSweeps, MatchPlainSweepsFinishedOnlyAtTheEnd) {
  const Method& m = GetParam();
  testing::on_every_width([&](Workspace& w) {
    std::uint64_t seed = 5000 + 100 * static_cast<std::uint64_t>(m.number);
    for (bool same_ring : {true, false}) {
      for (int N : {1, 2, 9, 21, 100}) {
        for (int sweeps : {1, 2, 5}) {
          SCOPED_TRACE("N = " + std::to_string(N) + ", same ring " + std::to_string(same_ring) + ", " +
                       std::to_string(sweeps) + " sweeps");
          auto start = std::make_unique<Storage>();
          RandomGrid(seed++, 0.002).fill(*start, N);
          for (int J = 0; J <= N + 1; ++J) {
            for (int I = 0; I <= N + 1; ++I) {
              const bool ring = I == 0 || J == 0 || I == N + 1 || J == N + 1;
              if (same_ring && ring) start->OLDPHI[J][I] = start->PHI[J][I];
            }
          }
          auto plain = std::make_unique<Storage>(*start);
          auto fast = std::make_unique<Storage>(*start);
          const double DELTA2 = start->DELTA * start->DELTA;
          m.fast().start(*fast, w, DELTA2);
          for (int k = 1; k <= sweeps; ++k) {
            double SUMSQ = 0;
            const double plain_errmax = m.plain_sweep(*plain, DELTA2, SUMSQ);
            EXPECT_TRUE(same_bits(plain_errmax, m.fast().sweep(*fast, w, k))) << "ERRMAX of sweep " << k;
            if (m.spectral_radius) {
              EXPECT_TRUE(same(SUMSQ, fast::sum_of_squares(fast::jacobi_changes(w, k), N))) << "SUMSQ of sweep " << k;
            }
          }
          m.fast().finish(*fast, w);
          ASSERT_TRUE(same_nodes(plain->PHI, fast->PHI)) << "PHI";
          ASSERT_TRUE(same_nodes(plain->OLDPHI, fast->OLDPHI)) << "OLDPHI";
        }
      }
    }
  });
}

// A flux and a source of negative zero everywhere: every product and sum of
// a node is then -0 and only a neighbour passed on as +0 makes the node +0.
// The wavefront hands a node its south and north neighbours, and in the
// short layout its CS, by moving lanes across vectors, which must carry the
// sign of a zero.  With and without one coupling per face, and at sizes where
// the ring fills the last vector of a step or not.
TEST_P(FastSweeps, MatchPlainSweepsOnNegativeZeros) {
  testing::on_every_width([&](Workspace& w) {
    for (bool one_coupling : {false, true}) {
      for (int N : {20, 22, 41, 100}) {
        auto s = std::make_unique<Storage>();
        RandomGrid(5000 + N, 0.0).fill(*s, N);
        for (int J = 0; J < kStride; ++J)
          for (int I = 0; I < kStride; ++I) {
            s->PHI[J][I] = s->OLDPHI[J][I] = s->SOURCE[J][I] = -0.0;
            if (one_coupling && I >= 2) s->CW[J][I] = s->CE[J][I - 1];
            if (one_coupling && J >= 2) s->CS[J][I] = s->CN[J - 1][I];
          }
        SCOPED_TRACE("N = " + std::to_string(N) + (one_coupling ? ", one coupling per face" : ""));
        expect_same_sweeps(GetParam(), *s, w);
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(, FastSweeps, ::testing::ValuesIn(methods()), testing::method_name);

// ------------------------------------------------------------ whole solvers

// The reflected core of the example decks on an N x N mesh, as the program
// builds it from its deck.
std::unique_ptr<Storage> reflected_core(int N, double OMEGA) {
  auto s = std::make_unique<Storage>();
  set_up_head({400.0, 170.0, 190.0, N, 0, OMEGA, 1.30, 0.0250, 0.0255, 1.00, 0.0040}, *s);
  build_model(*s);
  s->KEFF = 1.0;
  return s;
}

struct CallResult {
  std::int32_t ITIN = 0;
  double SPRAD = 0;
  bool stopped = false;  // ended by a RunStop
  std::string console, out;
};

CallResult call(const Method& m, bool fast, Storage& s, std::int32_t IEXT, std::int32_t cap,
                RunObserver* observer) {
  testing::CapturedSink capture(true);
  capture.sink.observer = observer;
  CallResult r;
  auto w = testing::test_workspace();
  try {
    if (fast)
      m.solve(s, *w, capture.sink, r.ITIN, r.SPRAD, IEXT, cap);
    else
      m.plain_solve(s, *w, capture.sink, r.ITIN, r.SPRAD, IEXT, cap);
  } catch (const RunStop&) {
    r.stopped = true;
  }
  r.console = capture.text("console");
  r.out = capture.text("core.out");
  return r;
}

void expect_same_calls(const Method& m, const Storage& start, std::int32_t IEXT, std::int32_t cap,
                       RunObserver* observer = nullptr) {
  auto plain = std::make_unique<Storage>(start);
  auto fast = std::make_unique<Storage>(start);
  const CallResult p = call(m, false, *plain, IEXT, cap, observer);
  const CallResult f = call(m, true, *fast, IEXT, cap, observer);
  EXPECT_EQ(p.stopped, f.stopped);
  EXPECT_EQ(p.ITIN, f.ITIN);
  EXPECT_TRUE(same(p.SPRAD, f.SPRAD)) << "SPRAD: plain " << p.SPRAD << " fast " << f.SPRAD;
  EXPECT_EQ(p.console, f.console);
  EXPECT_EQ(p.out, f.out);
  EXPECT_TRUE(same_nodes(plain->PHI, fast->PHI)) << "PHI";
  EXPECT_TRUE(same_nodes(plain->OLDPHI, fast->OLDPHI)) << "OLDPHI";
  EXPECT_TRUE(same_line(plain->V, fast->V)) << "V";
  EXPECT_TRUE(same_line(plain->BET, fast->BET)) << "BET";
}

class FastSolvers : public ::testing::TestWithParam<Method> {};

// Two outer iterations of a converging solve: the start-up from the source,
// then a call from the previous flux with a new source and KEFF.
TEST_P(FastSolvers, MatchPlainSolversOnAReflectedCore) {
  const Method& m = GetParam();
  for (int N : {1, 2, 17, 40}) {
    SCOPED_TRACE("N = " + std::to_string(N));
    auto s = reflected_core(N, 1.4);
    expect_same_calls(m, *s, 1, kInnerCap);
    // The second outer iteration's input: the first call's flux, the source
    // made from it and a KEFF below 1.
    std::int32_t ITIN = 0;
    double SPRAD = 0;
    testing::DiscardSink discard;
    plain::JACOBI(*s, *testing::test_workspace(), discard.sink, ITIN, SPRAD, 1, kInnerCap);
    for (int J = 1; J <= N; ++J)
      for (int I = 1; I <= N; ++I) s->SOURCE[J][I] = s->ANISIF[J][I] * s->PHI[J][I];
    s->KEFF = 0.97;
    expect_same_calls(m, *s, 2, kInnerCap);
  }
}

// Outer iterations as the power iteration runs them: one workspace for all
// the calls, the coefficients held, a new source and KEFF before every call
// after the first.  What the fast solver keeps from its first call (the test
// for one coupling per face, the coefficients laid out, the LOR pivots) must
// serve the later calls, and what changes (the flux, the source term) must
// be laid out anew.
TEST_P(FastSolvers, MatchPlainSolversThroughHeldCoefficients) {
  const Method& m = GetParam();
  for (int N : {17, 40}) {
    SCOPED_TRACE("N = " + std::to_string(N));
    auto plain = reflected_core(N, 1.4);
    auto fast = std::make_unique<Storage>(*plain);
    auto w = testing::test_workspace();
    const HeldCoefficients held(*w);
    testing::DiscardSink discard;
    for (std::int32_t IEXT = 1; IEXT <= 3; ++IEXT) {
      SCOPED_TRACE("outer iteration " + std::to_string(IEXT));
      std::int32_t ITIN[2] = {};
      double SPRAD[2] = {};
      m.plain_solve(*plain, *testing::test_workspace(), discard.sink, ITIN[0], SPRAD[0], IEXT, kInnerCap);
      m.solve(*fast, *w, discard.sink, ITIN[1], SPRAD[1], IEXT, kInnerCap);
      EXPECT_EQ(ITIN[0], ITIN[1]);
      EXPECT_TRUE(same(SPRAD[0], SPRAD[1])) << "SPRAD: plain " << SPRAD[0] << " fast " << SPRAD[1];
      EXPECT_TRUE(same_nodes(plain->PHI, fast->PHI)) << "PHI";
      EXPECT_TRUE(same_nodes(plain->OLDPHI, fast->OLDPHI)) << "OLDPHI";
      for (Storage* s : {plain.get(), fast.get()}) {
        for (int J = 1; J <= N; ++J)
          for (int I = 1; I <= N; ++I) s->SOURCE[J][I] = s->ANISIF[J][I] * s->PHI[J][I];
        s->KEFF = 1.0 - 0.02 * IEXT;
      }
    }
  }
}

// Calls that reach a small cap, with random data: the warning, ITIN = cap + 1
// and, for JACOBI, SPRAD from the last two sweeps (or from the first sweep
// alone when the cap is 1).
TEST_P(FastSolvers, MatchPlainSolversAtTheCap) {
  std::uint64_t seed = 500 + 100 * static_cast<std::uint64_t>(GetParam().number);
  for (std::int32_t cap : {1, 2, 5}) {
    for (int N : {0, 3, 33, 100}) {
      for (double special : {0.0, 0.01}) {
        SCOPED_TRACE("N = " + std::to_string(N) + " cap " + std::to_string(cap));
        auto s = std::make_unique<Storage>();
        RandomGrid(seed++, special).fill(*s, N);
        expect_same_calls(GetParam(), *s, 2, cap);
      }
    }
  }
}

// A front end's hook that ends the call by throwing once sweep `at` has been
// reported.
struct StopAtSweep : RunObserver {
  std::int32_t at;
  int stops = 0;
  explicit StopAtSweep(std::int32_t sweep) : at(sweep) {}
  void inner_sweep(std::int32_t, std::int32_t ITIN, double) override {
    if (ITIN != at) return;
    ++stops;
    throw RunStop(RunStop::Kind::Cancelled, "stopped by the test");
  }
};

// Calls ended by an exception after an odd and an even sweep (JACOBI has then
// run the next sweep ahead, or not): the state, ITIN, SPRAD and the records
// written must be the plain solver's, ended at the same sweep.
TEST_P(FastSolvers, MatchPlainSolversEndedByAnException) {
  std::uint64_t seed = 700 + 100 * static_cast<std::uint64_t>(GetParam().number);
  for (std::int32_t at : {3, 4}) {
    for (int N : {3, 33}) {
      SCOPED_TRACE("N = " + std::to_string(N) + ", stopped after sweep " + std::to_string(at));
      auto s = std::make_unique<Storage>();
      RandomGrid(seed++, 0.0).fill(*s, N);
      StopAtSweep stop(at);
      expect_same_calls(GetParam(), *s, 2, at + 5, &stop);
      EXPECT_EQ(stop.stops, 2) << "both calls reach the sweep without converging";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, FastSolvers, ::testing::ValuesIn(methods()), testing::method_name);

}  // namespace
}  // namespace core2d
