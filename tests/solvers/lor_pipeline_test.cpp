// The pipelined line over-relaxation against the row-by-row sweep of
// plain_sweeps.hpp: the ERRMAX of every sweep, and after the call every node
// of PHI and OLDPHI and every entry of the seven line vectors must agree to
// the bit, whichever sweep the call stops after (the later sweeps in flight
// are undone), on random grids with not-a-number, infinite, signed-zero and
// subnormal values, at every vector width.  The sweeps are those of the
// method table's LOR entry, which the solver runs.
#include "solvers/lor/pipeline.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "base/stop.hpp"
#include "records/output_channel.hpp"
#include "solvers/methods.hpp"
#include "solvers/plain_sweeps.hpp"
#include "solvers/solvers.hpp"
#include "solvers/workspace.hpp"
#include "support/random_grid.hpp"
#include "support/capture_sink.hpp"
#include "support/solver_workspace.hpp"

namespace core2d {
namespace {

using core2d::testing::RandomGrid;

constexpr int K = kLorLanes;

// The same value: equal bits, or both not a number (which NaN operand an
// operation passes on depends on the operand order the compiler picks).
bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult same_state(const Storage& plain, const Storage& fast) {
  for (int J = 0; J < kStride; ++J)
    for (int I = 0; I < kStride; ++I) {
      if (!same(plain.PHI[J][I], fast.PHI[J][I]))
        return ::testing::AssertionFailure() << "PHI(" << I << "," << J << "): plain " << plain.PHI[J][I]
                                             << " pipelined " << fast.PHI[J][I];
      if (!same(plain.OLDPHI[J][I], fast.OLDPHI[J][I]))
        return ::testing::AssertionFailure() << "OLDPHI(" << I << "," << J << "): plain " << plain.OLDPHI[J][I]
                                             << " pipelined " << fast.OLDPHI[J][I];
    }
  const struct {
    const char* name;
    const LineVector& p;
    const LineVector& f;
  } lines[] = {{"A", plain.A, fast.A}, {"B", plain.B, fast.B},       {"C", plain.C, fast.C},
               {"D", plain.D, fast.D}, {"V", plain.V, fast.V},       {"ALEF", plain.ALEF, fast.ALEF},
               {"BET", plain.BET, fast.BET}};
  for (const auto& l : lines)
    for (int I = 0; I < kStride; ++I)
      if (!same(l.p[I], l.f[I]))
        return ::testing::AssertionFailure() << l.name << "(" << I << "): plain " << l.p[I] << " pipelined " << l.f[I];
  return ::testing::AssertionSuccess();
}

// Meshes of the pipeline: two rows per band (the smallest), whole and padded
// last bands, and the largest meshes.
constexpr int kPipelined[] = {K + 1, 2 * K, 2 * K + 1, 3 * K - 1, 37, 64, 99, 100};

const Method& lor_method() { return *find_method(4); }

// `sweeps` sweeps asked of the table's LOR entry, each ERRMAX against the
// row-by-row sweep, and after each one the state that the end of a call
// stopping there leaves (the end of a call does not disturb the sweeps in
// flight).  Whichever sweep a call stops after, K-1 later sweeps are in
// flight; 2K+3 sweeps cover the first sweep, the filling of the pipeline and
// the wrap of its history of replaced values.
void expect_same_sweeps(const Storage& start, int sweeps, Workspace& w) {
  const Method& m = lor_method();
  auto plain = std::make_unique<Storage>(start);
  auto fast = std::make_unique<Storage>(start);
  const double DELTA2 = start.DELTA * start.DELTA;
  m.fast().start(*fast, w, DELTA2);
  for (int k = 1; k <= sweeps; ++k) {
    const double expected = plain::lor_sweep(*plain, DELTA2);
    const double got = m.fast().sweep(*fast, w, k);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(got))
        << "ERRMAX of sweep " << k << ": plain " << expected << " pipelined " << got;
    // Sweep k leaves the last band after K-1+k cycles of the pipeline.
    ASSERT_EQ(w.lor.LPIPE.cycles, K - 1 + k) << "the table's LOR entry runs the pipeline";
    m.fast().finish(*fast, w);
    ASSERT_TRUE(same_state(*plain, *fast)) << "after sweep " << k;
  }
}

// With one coupling per face (CW(I,J) = CE(I-1,J), CS(I,J) = CN(I,J-1), as
// the coefficient assembly makes them) the pipeline reads CW and CS from the
// neighbours' CE and CN, and the couplings of column 1, of row 1 and of each
// band's first row to the band below from spare entries; otherwise it reads
// its own.
TEST(LorPipeline, MatchesRowByRowSweepsWhereverTheCallStops) {
  testing::on_every_width([](Workspace& w) {
    std::uint64_t seed = 1;
    for (bool one_coupling : {false, true}) {
      for (double special : {0.0, 0.002, 0.05}) {
        for (int N : kPipelined) {
          ASSERT_TRUE(fast::lor_pipelined(N)) << N;
          SCOPED_TRACE("N = " + std::to_string(N) + ", special rate " + std::to_string(special) + ", seed " +
                       std::to_string(seed) + (one_coupling ? ", one coupling per face" : ""));
          auto s = std::make_unique<Storage>();
          RandomGrid(seed++, special).fill(*s, N);
          if (one_coupling)
            for (int J = 0; J < kStride; ++J)
              for (int I = 0; I < kStride; ++I) {
                if (I >= 2) s->CW[J][I] = s->CE[J][I - 1];
                if (J >= 2) s->CS[J][I] = s->CN[J - 1][I];
              }
          expect_same_sweeps(*s, 2 * K + 3, w);
          EXPECT_EQ(w.lor.LPIPE.short_pack, one_coupling) << "the layout the call took";
        }
      }
    }
  });
}

// Relaxation factors and source divisors at the edges, and zero centre
// coefficients, whose infinite reciprocal pivots turn rows into NaN.
TEST(LorPipeline, MatchesRowByRowSweepsAtExtremeValues) {
  testing::on_every_width([](Workspace& w) {
    std::uint64_t seed = 1000;
    for (double OMEGA : {0.0, 1.0, -0.5, 2.5, std::numeric_limits<double>::quiet_NaN()}) {
      for (double KEFF : {1.0, -0.0, std::numeric_limits<double>::infinity()}) {
        for (int N : {K + 1, 100}) {
          SCOPED_TRACE("OMEGA " + std::to_string(OMEGA) + " KEFF " + std::to_string(KEFF) + " N " + std::to_string(N));
          auto s = std::make_unique<Storage>();
          RandomGrid(seed++, 0.0).fill(*s, N);
          s->OMEGA = OMEGA;
          s->KEFF = KEFF;
          expect_same_sweeps(*s, K + 1, w);
          s->CO[N / 2 + 1][N / 2 + 1] = 0.0;
          s->CO[1][N] = 0.0;
          s->CO[N][1] = 0.0;
          expect_same_sweeps(*s, K + 1, w);
        }
      }
    }
  });
}

// ------------------------------------------------------------ whole calls

struct Call {
  std::int32_t ITIN = 0;
  std::string console, out;
};

Call call(bool pipelined, Storage& s, Workspace& w, std::int32_t IEXT, std::int32_t cap) {
  testing::CapturedSink capture(true);
  Call r;
  pipelined ? LOR(s, w, capture.sink, r.ITIN, IEXT, cap) : plain::LOR(s, w, capture.sink, r.ITIN, IEXT, cap);
  r.console = capture.text("console");
  r.out = capture.text("core.out");
  return r;
}

void expect_same_calls(const Storage& start, Workspace& w, std::int32_t IEXT, std::int32_t cap) {
  auto plain = std::make_unique<Storage>(start);
  auto fast = std::make_unique<Storage>(start);
  const Call p = call(false, *plain, *testing::test_workspace(), IEXT, cap);
  const Call f = call(true, *fast, w, IEXT, cap);
  EXPECT_EQ(p.ITIN, f.ITIN);
  EXPECT_EQ(p.console, f.console);
  EXPECT_EQ(p.out, f.out);
  EXPECT_TRUE(same_state(*plain, *fast));
}

// LOR itself, from both start-ups, to convergence and to a cap reached before
// the pipeline has filled and after its history has wrapped; the meshes below
// the pipeline's smallest run row by row.
TEST(LorPipeline, CallsMatchTheRowByRowSolver) {
  testing::on_every_width([](Workspace& w) {
    std::uint64_t seed = 500;
    for (int N : {0, 1, 2, 3, K, K + 1, 99, 100}) {
      for (double special : {0.0, 0.01}) {
        for (std::int32_t cap : {1, K + 1, kInnerCap}) {
          for (std::int32_t IEXT : {1, 2}) {
            SCOPED_TRACE("N = " + std::to_string(N) + " cap " + std::to_string(cap) + " IEXT " +
                         std::to_string(IEXT) + " special " + std::to_string(special));
            auto s = std::make_unique<Storage>();
            RandomGrid(seed++, special).fill(*s, N);
            // A settled flux: with no NaN about, the random data converge.
            if (special == 0.0) s->OMEGA = 1.2;
            expect_same_calls(*s, w, IEXT, cap);
          }
        }
      }
    }
  });
}

// A flux that already solves its equations: the first sweep is never
// accepted, the second converges, and the speculative sweeps are undone.
TEST(LorPipeline, ACallThatConvergesAtTheSecondIteration) {
  testing::on_every_width([](Workspace& w) {
    for (int N : {K + 1, 100}) {
      auto s = std::make_unique<Storage>();
      RandomGrid(77 + N, 0.0).fill(*s, N);
      s->OMEGA = 1.2;
      testing::DiscardSink discard;
      std::int32_t ITIN = 0;
      plain::LOR(*s, w, discard.sink, ITIN, 1, kInnerCap);
      ASSERT_GT(ITIN, 2);
      plain::LOR(*s, w, discard.sink, ITIN, 2, kInnerCap);
      ASSERT_EQ(ITIN, 2) << "the settled flux should converge at once";
      expect_same_calls(*s, w, 2, kInnerCap);
    }
  });
}

// A record write that fails ends the call by a stop; PHI, OLDPHI and the line
// vectors are then those of the sweeps whose records went out.  The channel's
// buffer fills after about a thousand records: a small OMEGA keeps the call
// from converging that soon.
TEST(LorPipeline, AFailingRecordWriteLeavesTheSweepsDone) {
  auto w = testing::test_workspace();
  auto start = std::make_unique<Storage>();
  RandomGrid(4242, 0.0).fill(*start, 40);
  start->OMEGA = 1e-3;
  for (int J = 1; J <= 40; ++J)
    for (int I = 1; I <= 40; ++I) start->SOURCE[J][I] *= 1e9;
  auto run = [&](bool pipelined, Storage& s) {
    OutputChannel full(6, "/dev/full"), console(9, "/dev/null"), pla(7, "/dev/null"), txt(8, "/dev/null");
    Sink sink{console, full, pla, txt, false};
    std::int32_t ITIN = 0;
    try {
      pipelined ? LOR(s, *w, sink, ITIN, 2, kInnerCap) : plain::LOR(s, *w, sink, ITIN, 2, kInnerCap);
    } catch (const RunStop&) {
      return true;
    }
    return false;
  };
  auto plain = std::make_unique<Storage>(*start);
  auto fast = std::make_unique<Storage>(*start);
  ASSERT_TRUE(run(false, *plain));
  ASSERT_TRUE(run(true, *fast));
  EXPECT_TRUE(same_state(*plain, *fast));
}

}  // namespace
}  // namespace core2d
