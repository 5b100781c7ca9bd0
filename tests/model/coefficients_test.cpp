// Five-point coefficients against hand values: uniform maps (where every
// coupling is D or 2D), the single-node mesh, bit-exact symmetry on a mixed
// map, and the couplings of degenerate diffusion coefficients.
#include "model/coefficients.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/hand_deck.hpp"

namespace core2d::testing {
namespace {

std::unique_ptr<Storage> mesh(int n, double delta) {
  auto s = std::make_unique<Storage>();
  s->NMESH = n;
  s->DELTA = delta;
  return s;
}

TEST(Coefficients, UniformMapGivesDInsideAnd2DAtTheEdge) {
  // D = 1.5: 2D*D = 4.5 and 4.5/3 are exact, so the interface value is D to
  // the bit and 4D, 5D, 6D are exact sums.
  const double D = 1.5, SIG = 0.013, DELTA = 2.5;
  auto s = mesh(4, DELTA);
  for (int I = 1; I <= 4; ++I)
    for (int J = 1; J <= 4; ++J) {
      s->DIFF[J][I] = D;
      s->SIGMA[J][I] = SIG;
    }
  assemble_coefficients(*s);
  const double absorption = (DELTA * DELTA) * SIG;
  int counts[7] = {};
  for (int I = 1; I <= 4; ++I)
    for (int J = 1; J <= 4; ++J) {
      SCOPED_TRACE("node " + std::to_string(I) + "," + std::to_string(J));
      EXPECT_EQ(s->CW[J][I], I == 1 ? 3.0 : 1.5);
      EXPECT_EQ(s->CE[J][I], I == 4 ? 3.0 : 1.5);
      EXPECT_EQ(s->CS[J][I], J == 1 ? 3.0 : 1.5);
      EXPECT_EQ(s->CN[J][I], J == 4 ? 3.0 : 1.5);
      // Edge couplings count double: 4D inside, 5D on a side, 6D at a corner.
      const int edges = (I == 1) + (I == 4) + (J == 1) + (J == 4);
      EXPECT_EQ(s->CO[J][I], (4 + edges) * D + absorption);
      ++counts[4 + edges];
    }
  EXPECT_EQ(counts[4], 4);
  EXPECT_EQ(counts[5], 8);
  EXPECT_EQ(counts[6], 4);
  // Entries beyond NMESH are never assembled.
  for (int K = 1; K <= 5; ++K) {
    EXPECT_EQ(s->CO[5][K], 0.0);
    EXPECT_EQ(s->CO[K][5], 0.0);
    EXPECT_EQ(s->CE[K][5], 0.0);
  }
}

TEST(Coefficients, SingleNodeHasFourEdgeCouplings) {
  auto s = mesh(1, 10.0);
  s->DIFF[1][1] = 0.7;
  s->SIGMA[1][1] = 0.03;
  assemble_coefficients(*s);
  for (double c : {s->CE[1][1], s->CW[1][1], s->CN[1][1], s->CS[1][1]}) EXPECT_EQ(c, 1.4);
  EXPECT_EQ(s->CO[1][1], (((1.4 + 1.4) + 1.4) + 1.4) + 100.0 * 0.03);
  EXPECT_DOUBLE_EQ(s->CO[1][1], 8 * 0.7 + 3.0);
}

TEST(Coefficients, MixedMapIsSymmetricToTheBitAndUsesTheHarmonicMean) {
  const int N = 9;
  auto s = mesh(N, 1.7);
  // Diffusion coefficients spread over several orders of magnitude, the
  // outside region's 100000 among them, and no two neighbours alike.
  unsigned state = 12345u;
  for (int I = 1; I <= N; ++I)
    for (int J = 1; J <= N; ++J) {
      state = state * 1103515245u + 12345u;
      const double u = static_cast<double>((state >> 8) % 100000u) / 100000.0;
      s->DIFF[J][I] = (I + J) % 7 == 0 ? 100000.0 : 0.1 + 3.0 * u;
      s->SIGMA[J][I] = 0.01 + u / 10.0;
    }
  assemble_coefficients(*s);
  for (int I = 1; I <= N; ++I)
    for (int J = 1; J <= N; ++J) {
      SCOPED_TRACE("node " + std::to_string(I) + "," + std::to_string(J));
      const double d0 = s->DIFF[J][I];
      if (I < N) {
        EXPECT_EQ(s->CE[J][I], s->CW[J][I + 1]);
        EXPECT_EQ(s->CE[J][I], ((2.0 * d0) * s->DIFF[J][I + 1]) / (d0 + s->DIFF[J][I + 1]));
      }
      if (J < N) {
        EXPECT_EQ(s->CN[J][I], s->CS[J + 1][I]);
        EXPECT_EQ(s->CN[J][I], ((2.0 * d0) * s->DIFF[J + 1][I]) / (d0 + s->DIFF[J + 1][I]));
      }
      const double co = (((s->CE[J][I] + s->CW[J][I]) + s->CN[J][I]) + s->CS[J][I]) + (1.7 * 1.7) * s->SIGMA[J][I];
      EXPECT_EQ(s->CO[J][I], co);
    }
}

TEST(Coefficients, CouplingToTheOutsideRegionIsJustBelowTheEdgeValue) {
  auto s = mesh(2, 1.0);
  s->DIFF[1][1] = 1.0;
  s->DIFF[1][2] = 100000.0;
  s->DIFF[2][1] = s->DIFF[2][2] = 1.0;
  assemble_coefficients(*s);
  EXPECT_EQ(s->CE[1][1], 200000.0 / 100001.0);
  EXPECT_LT(s->CE[1][1], 2.0);
  EXPECT_GT(s->CE[1][1], 1.9999);
}

TEST(Coefficients, DegenerateDiffusionCoefficientsPropagateWithoutAStop) {
  // Row J=1: 0 next to 0 (0/0), row J=2: 2 next to -2 (-8/+0), the
  // column I=1 pairs 0 with 2 (exactly 0).
  auto s = mesh(2, 1.0);
  s->DIFF[1][1] = 0.0;
  s->DIFF[1][2] = 0.0;
  s->DIFF[2][1] = 2.0;
  s->DIFF[2][2] = -2.0;
  assemble_coefficients(*s);
  EXPECT_TRUE(std::isnan(s->CE[1][1]));
  EXPECT_TRUE(std::isnan(s->CO[1][1]));
  EXPECT_EQ(s->CE[2][1], -std::numeric_limits<double>::infinity());
  EXPECT_EQ(s->CN[1][1], 0.0);  // own value 0 against a neighbour of 2
  EXPECT_EQ(s->CS[2][1], 0.0);  // and seen from the neighbour
}

}  // namespace
}  // namespace core2d::testing
