// The core map on meshes whose node radii are exact: SIDE 10 on 5 nodes puts
// the nodes at XC, YC = -4, -2, 0, 2, 4, so the radii 0, 2 and 4 are exact and
// the class of every node follows from integer arithmetic on the squares.
#include "model/core_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/hand_deck.hpp"
#include "base/stop.hpp"

namespace core2d::testing {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kOut = 100000.0;

Head head(double side, double rcore, double rrefl, int nmesh) {
  return {side, rcore, rrefl, nmesh, 1, 1.0, 1.5, 0.012, 0.0168, 1.2, 0.003};
}

struct PlacementCase {
  const char* name;
  double RCORE, RREFL;
  int core_r2, refl_r2;  // largest squared radius (cm^2) of a core / reflector node
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, EveryNodeGetsTheDataOfItsRegion) {
  const PlacementCase& c = GetParam();
  auto s = storage_with(head(10.0, c.RCORE, c.RREFL, 5));
  build_core_map(*s);

  double sumsou = 0.0;
  for (int I = 1; I <= 5; ++I) {
    for (int J = 1; J <= 5; ++J) {
      const int xc = 2 * I - 6, yc = 2 * J - 6;
      const int r2 = xc * xc + yc * yc;
      SCOPED_TRACE("node " + std::to_string(I) + "," + std::to_string(J));
      if (r2 <= c.core_r2) {
        EXPECT_EQ(s->CLASS[J][I], 2.0);
        EXPECT_EQ(s->DIFF[J][I], 1.5);
        EXPECT_EQ(s->SIGMA[J][I], 0.012);
        EXPECT_EQ(s->ANISIF[J][I], 0.0168);
        const double rad = std::sqrt(static_cast<double>(r2));
        const double source = 1.84e13 * std::cos((0.5 * kPi) * (rad / c.RCORE));
        EXPECT_EQ(s->SOURCE[J][I], source);
        sumsou = sumsou + source;
      } else if (r2 <= c.refl_r2) {
        EXPECT_EQ(s->CLASS[J][I], 1.0);
        EXPECT_EQ(s->DIFF[J][I], 1.2);
        EXPECT_EQ(s->SIGMA[J][I], 0.003);
        EXPECT_EQ(s->ANISIF[J][I], 0.0);
        EXPECT_EQ(s->SOURCE[J][I], 0.0);
      } else {
        EXPECT_EQ(s->CLASS[J][I], 0.0);
        EXPECT_EQ(s->DIFF[J][I], kOut);
        EXPECT_EQ(s->SIGMA[J][I], kOut);
        EXPECT_EQ(s->ANISIF[J][I], 0.0);
        EXPECT_EQ(s->SOURCE[J][I], 0.0);
      }
    }
  }
  EXPECT_EQ(s->SUMSOU, sumsou);
  // The node on the axis carries the full cosine peak.
  EXPECT_EQ(s->SOURCE[3][3], 1.84e13);
  // Nothing beyond the mesh is written.
  for (int K = 1; K <= 6; ++K) {
    EXPECT_EQ(s->DIFF[6][K], 0.0);
    EXPECT_EQ(s->DIFF[K][6], 0.0);
    EXPECT_EQ(s->SIGMA[K][6], 0.0);
    EXPECT_EQ(s->CLASS[6][K], 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CoreMap, Placement,
    ::testing::Values(
        // A node exactly at RCORE is core, one exactly at RREFL reflector.
        PlacementCase{"OnBothRadii", 2.0, 4.0, 4, 16},
        // Just inside the radii, the same nodes fall one region further out.
        PlacementCase{"JustInsideBothRadii", std::nextafter(2.0, 0.0), std::nextafter(4.0, 0.0), 0, 8},
        // RREFL below RCORE: no reflector, everything outside the disc is outside.
        PlacementCase{"ReflectorInsideCore", 4.0, 2.0, 16, 16},
        // The whole square inside the disc.
        PlacementCase{"AllCore", 6.0, 7.0, 32, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoreMap, SourceAtTheCoreRadiusIsTheCosineOfTheRoundedHalfPi) {
  auto s = storage_with(head(10.0, 2.0, 4.0, 5));
  build_core_map(*s);
  // cos of the double nearest pi/2 is about 6.1e-17, so 1.84e13 times it is
  // about 1.13e-3, not 0.
  EXPECT_NEAR(s->SOURCE[3][2], 1.1266750552e-3, 1e-12);
  EXPECT_EQ(s->SOURCE[3][2], s->SOURCE[2][3]);
  EXPECT_EQ(s->SOURCE[3][4], s->SOURCE[4][3]);
}

TEST(CoreMap, NoNodeWithinTheCoreRadiusLeavesAZeroSourceTotal) {
  // Even mesh: the nodes nearest the axis are 1.77 cm from it.
  auto s = storage_with(head(10.0, 1.0, 3.0, 4));
  build_core_map(*s);
  EXPECT_EQ(s->SUMSOU, 0.0);
  for (int I = 1; I <= 4; ++I)
    for (int J = 1; J <= 4; ++J) {
      EXPECT_NE(s->CLASS[J][I], 2.0);
      EXPECT_EQ(s->SOURCE[J][I], 0.0);
      EXPECT_EQ(s->ANISIF[J][I], 0.0);
    }
  EXPECT_EQ(s->CLASS[2][2], 1.0);
}

TEST(CoreMap, SourceTotalIsTheRunningSumIOuterJInner) {
  // Every node in the core: 64 sources of similar size whose rounded running
  // sum depends on the order of the additions.
  auto s = storage_with(head(7.0, 100.0, 200.0, 8));
  build_core_map(*s);
  double expected = 0.0;
  for (int I = 1; I <= 8; ++I) {
    const double XC = (s->DELTA * I - s->HDELTA) - s->HSIDE;
    for (int J = 1; J <= 8; ++J) {
      const double YC = (s->DELTA * J - s->HDELTA) - s->HSIDE;
      expected = expected + 1.84e13 * std::cos((0.5 * kPi) * (std::sqrt(XC * XC + YC * YC) / 100.0));
    }
  }
  EXPECT_EQ(s->SUMSOU, expected);
  // Summing column totals instead gives other last bits on this mesh.
  double by_columns = 0.0;
  for (int I = 1; I <= 8; ++I) {
    double column = 0.0;
    for (int J = 1; J <= 8; ++J) column = column + s->SOURCE[J][I];
    by_columns = by_columns + column;
  }
  EXPECT_NE(by_columns, expected) << "the mesh no longer tells the summations apart";
  // With an even mesh no node lies on the axis: the four middle nodes share
  // the largest value, below the peak.
  EXPECT_LT(s->SOURCE[4][4], 1.84e13);
  EXPECT_EQ(s->SOURCE[4][4], s->SOURCE[5][5]);
}

TEST(CoreMap, MeshWiderThanTheArraysStopsAtTheFirstNodeBeyondThem) {
  auto s = storage_with(head(10.0, 4.0, 5.0, 102));
  try {
    build_core_map(*s);
    FAIL() << "NMESH 102 must stop the run";
  } catch (const RunStop& stop) {
    const std::string what = stop.what();
    // Node (1, 102): array DIFF, second subscript, value 102, bound 101.
    EXPECT_NE(what.find("DIFF"), std::string::npos) << what;
    EXPECT_NE(what.find("subscript 2"), std::string::npos) << what;
    EXPECT_NE(what.find("102"), std::string::npos) << what;
    EXPECT_NE(what.find("101"), std::string::npos) << what;
  }
  // 101 nodes still fit the node arrays.
  auto t = storage_with(head(10.0, 4.0, 5.0, 101));
  EXPECT_NO_THROW(build_core_map(*t));
  EXPECT_EQ(t->CLASS[101][101], 0.0);
  EXPECT_EQ(t->DIFF[101][101], kOut);
}


// The classes of every node of the core map built with the radii given.
std::vector<double> classes(double side, int nmesh, double rcore, double rrefl) {
  auto s = storage_with(head(side, rcore, rrefl, nmesh));
  build_core_map(*s);
  std::vector<double> c;
  for (int J = 1; J <= nmesh; ++J)
    for (int I = 1; I <= nmesh; ++I) c.push_back(s->CLASS[J][I]);
  return c;
}

TEST(ClassSteps, AreTheDistinctNodeRadiiOnAnExactMesh) {
  auto s = storage_with(head(10.0, 2.0, 4.0, 5));
  const std::vector<unsigned char> none;
  const ClassSteps steps = class_steps(*s, none);
  // Squared radii 0, 4, 8, 16, 20 and 32 cm^2; beyond RCORE 2 cm only the last four.
  const std::vector<double> all{0.0, 2.0, std::sqrt(8.0), 4.0, std::sqrt(20.0), std::sqrt(32.0)};
  EXPECT_EQ(steps.core, all);
  EXPECT_EQ(steps.reflector, std::vector<double>(all.begin() + 2, all.end()));
  // The centre node kept (all its values given): radius 0 is no step.
  std::vector<unsigned char> kept(25, 0);
  kept[12] = 1;
  EXPECT_EQ(class_steps(*s, kept).core, std::vector<double>(all.begin() + 1, all.end()));
}

// On a mesh whose radii are rounded (small-core.dat's 10 cm pitch), the
// classes change exactly at each step and nowhere between two of them.
TEST(ClassSteps, TheCoreMapChangesAtEachStepAndOnlyThere) {
  constexpr double side = 100.0, rrefl = 45.0;
  constexpr int n = 10;
  auto s = storage_with(head(side, 40.0, rrefl, n));
  const std::vector<unsigned char> none;
  const ClassSteps steps = class_steps(*s, none);
  // 25 nodes a quadrant: 15 pairs of offsets, two of them (5, 35 and 25, 25 cm)
  // at one radius.
  ASSERT_EQ(steps.core.size(), 14u);
  for (std::size_t k = 0; k < steps.core.size(); ++k) {
    const double at = steps.core[k];
    SCOPED_TRACE("RCORE step " + std::to_string(at));
    const double below = std::nextafter(at, 0.0);
    const double next = k + 1 < steps.core.size() ? steps.core[k + 1] : 2 * at;
    const auto here = classes(side, n, at, rrefl);
    EXPECT_NE(classes(side, n, below, rrefl), here);
    EXPECT_EQ(classes(side, n, 0.5 * (at + next), rrefl), here);
    EXPECT_EQ(classes(side, n, std::nextafter(next, 0.0), rrefl), here);
  }
  // RREFL with RCORE 40: only the radii beyond 40 cm move the map.
  for (double at : steps.reflector) EXPECT_GT(at, 40.0);
  for (std::size_t k = 0; k < steps.reflector.size(); ++k) {
    const double at = steps.reflector[k];
    SCOPED_TRACE("RREFL step " + std::to_string(at));
    const double next = k + 1 < steps.reflector.size() ? steps.reflector[k + 1] : 2 * at;
    const auto here = classes(side, n, 40.0, at);
    EXPECT_NE(classes(side, n, 40.0, std::nextafter(at, 0.0)), here);
    EXPECT_EQ(classes(side, n, 40.0, std::nextafter(next, 0.0)), here);
  }
  EXPECT_EQ(classes(side, n, 40.0, 20.0), classes(side, n, 40.0, steps.reflector.front() - 1e-9));
}

}  // namespace
}  // namespace core2d::testing

namespace core2d {
namespace {

// The distance that every front end takes from the library is the one the
// core map sorts the nodes by: with RCORE set to a node's own distance, that
// node is a core node, and with RCORE one step below it, it is not.
TEST(NodeDistance, SortsTheNodesAsTheCoreMapDoes) {
  for (int n : {1, 7, 10, 100}) {
    auto s = testing::storage_with({100.0, 0.0, 60.0, n, 1, 1.0, 1.5, 0.012, 0.0168, 1.2, 0.003});
    const int I = (n + 1) / 2 + (n > 1 ? 1 : 0), J = (n + 1) / 2;
    const double d = node_distance(*s, I, J);
    for (double rcore : {d, std::nextafter(d, 0.0)}) {
      s->RCORE = rcore;
      build_core_map(*s);
      EXPECT_EQ(s->CLASS[J][I] == kCore, rcore == d) << "n " << n;
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) EXPECT_EQ(s->CLASS[j][i] == kCore, node_distance(*s, i, j) <= rcore);
    }
  }
}

}  // namespace
}  // namespace core2d
