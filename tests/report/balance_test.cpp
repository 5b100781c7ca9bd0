// The neutron balance: on a 3 x 3 mesh with a flux set by hand, every figure
// against its sum of faces written out node by node; on runs of real decks,
// the books close (regions add up to the total, production/KEFF = absorption
// + leakage, the production gives the reported power).
#include "report/balance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "driver/memory_run.hpp"
#include "model/coefficients.hpp"
#include "model/core_map.hpp"
#include "report/results.hpp"
#include "support/hand_deck.hpp"
#include "solvers/methods.hpp"
#include "support/decks.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

double hm(double a, double b) { return 2.0 * a * b / (a + b); }

void expect_close(double expected, double actual, const char* what) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected) + 1e-12) << what;
}

// SIDE 3, NMESH 3: DELTA 1, so areas are 1.  The centre node (RAD 0) is core,
// the edge-middle nodes (RAD 1) reflector, the corners (RAD 1.41) outside
// RREFL 1.2; the south middle node (2,1) is then given its own material:
//
//   O R O        (1,3) (2,3) (3,3)
//   R C R        (1,2) (2,2) (3,2)
//   O G O        (1,1) (2,1) (3,1)
TEST(NeutronBalance, EveryRegionOfAHandFluxFaceByFace) {
  const double Dc = 2.0, Sc = 0.1, Nc = 0.3;  // core DIFF, SIGMA, ANISIF
  const double Dr = 1.0, Sr = 0.02;           // reflector
  const double Dg = 1.5, Sg = 0.2, Ng = 0.25; // the given node
  const double Do = 100000.0;                 // outside: DIFF = SIGMA
  auto s = storage_with({3.0, 0.5, 1.2, 3, 4, 1.0, Dc, Sc, Nc, Dr, Sr});
  build_core_map(*s);
  ASSERT_EQ(s->CLASS[2][2], kCore);
  ASSERT_EQ(s->CLASS[1][1], kOutside);
  ASSERT_EQ(s->CLASS[2][1], kReflector);
  s->DIFF[1][2] = Dg;
  s->SIGMA[1][2] = Sg;
  s->ANISIF[1][2] = Ng;
  s->CLASS[1][2] = kIndividual;
  assemble_coefficients(*s);
  // PHI(I, J) is PHI[J][I].
  const double o11 = 0.1, g21 = 7.0, o31 = 0.2;
  const double r12 = 4.0, c22 = 10.0, r32 = 5.0;
  const double o13 = 0.3, r23 = 6.0, o33 = 0.4;
  s->PHI[1][1] = o11, s->PHI[1][2] = g21, s->PHI[1][3] = o31;
  s->PHI[2][1] = r12, s->PHI[2][2] = c22, s->PHI[2][3] = r32;
  s->PHI[3][1] = o13, s->PHI[3][2] = r23, s->PHI[3][3] = o33;
  s->KEFF = 1.25;

  const NeutronBalance b = neutron_balance(*s);
  const RegionBalance& core = b.of_class(kCore);
  const RegionBalance& refl = b.of_class(kReflector);
  const RegionBalance& given = b.of_class(kIndividual);
  const RegionBalance& outside = b.of_class(kOutside);

  expect_close(Nc * c22, core.production, "core production");
  expect_close(Sc * c22, core.absorption, "core absorption");
  expect_close(hm(Dc, Dr) * ((c22 - r12) + (c22 - r32) + (c22 - r23)) + hm(Dc, Dg) * (c22 - g21), core.leakage,
               "core leakage");

  expect_close(Ng * g21, given.production, "given production");
  expect_close(Sg * g21, given.absorption, "given absorption");
  expect_close(hm(Dg, Do) * ((g21 - o11) + (g21 - o31)) + hm(Dg, Dc) * (g21 - c22) + 2 * Dg * g21, given.leakage,
               "given leakage");

  EXPECT_EQ(refl.production, 0.0);
  expect_close(Sr * (r12 + r32 + r23), refl.absorption, "reflector absorption");
  const double refl_edge = 2 * Dr * (r12 + r32 + r23);
  const double refl_outside =
      hm(Dr, Do) * ((r12 - o11) + (r12 - o13) + (r32 - o31) + (r32 - o33) + (r23 - o13) + (r23 - o33));
  const double refl_core = hm(Dr, Dc) * ((r12 - c22) + (r32 - c22) + (r23 - c22));
  expect_close(refl_edge + refl_outside + refl_core, refl.leakage, "reflector leakage");

  EXPECT_EQ(outside.production, 0.0);
  expect_close(Do * (o11 + o31 + o13 + o33), outside.absorption, "outside absorption");
  // Each corner: two edge faces, and one face to each of its two neighbours.
  const double outside_edge = 4 * Do * (o11 + o31 + o13 + o33);
  expect_close(outside_edge + hm(Do, Dr) * ((o11 - r12) + (o31 - r32) + (o13 - r12) + (o13 - r23) + (o33 - r32) +
                                            (o33 - r23)) +
                   hm(Do, Dg) * ((o11 - g21) + (o31 - g21)),
               outside.leakage, "outside leakage");

  const double production = Nc * c22 + Ng * g21;
  const double absorption = Sc * c22 + Sg * g21 + Sr * (r12 + r32 + r23) + Do * (o11 + o31 + o13 + o33);
  const double leakage = refl_edge + 2 * Dg * g21 + outside_edge;
  expect_close(production, b.total.production, "total production");
  expect_close(absorption, b.total.absorption, "total absorption");
  expect_close(leakage, b.total.leakage, "total leakage");
  expect_close((production / 1.25 - (absorption + leakage)) / (production / 1.25), b.residual, "residual");
}

TEST(NeutronBalance, APitchOtherThanOneScalesProductionAndAbsorptionNotLeakage) {
  // Bare 2 x 2, SIDE 20: DELTA 10, every node core with two edge faces of 2*D.
  auto s = storage_with({20.0, 100.0, 100.0, 2, 4, 1.0, 1.0, 0.1, 0.2, 1.0, 0.0});
  build_model(*s);
  s->PHI[1][1] = 1.0, s->PHI[1][2] = 2.0, s->PHI[2][1] = 3.0, s->PHI[2][2] = 4.0;
  s->KEFF = 20.0 / 14.0;
  const NeutronBalance b = neutron_balance(*s);
  expect_close(100.0 * 0.2 * 10.0, b.total.production, "production");
  expect_close(100.0 * 0.1 * 10.0, b.total.absorption, "absorption");
  expect_close(4.0 * 10.0, b.total.leakage, "leakage");  // 2 faces * 2D per node
  expect_close(b.total.leakage, b.of_class(kCore).leakage, "core leakage");
  // KEFF is the eigenvalue 100*0.2/(100*0.1 + 4*1) of this operator, and the flux's
  // shape does not matter to the totals of a uniform bare square: no residual.
  EXPECT_NEAR(b.residual, 0.0, 1e-15);
}

TEST(NeutronBalance, AMeshWithoutNodesHasNoFigures) {
  auto s = storage_with({10.0, 5.0, 6.0, 0, 4, 1.0, 1.0, 0.1, 0.2, 1.0, 0.0});
  s->KEFF = 1.0;
  const NeutronBalance b = neutron_balance(*s);
  EXPECT_EQ(b.total.production, 0.0);
  EXPECT_EQ(b.total.leakage, 0.0);
  EXPECT_TRUE(std::isnan(b.residual));
}

// Converged runs: each region and the whole balance to the stop tests, the
// regions adding up to the totals, and the production giving the power of
// the final block (POWER sums the same products over 77500001280, times
// 365.76 cm of height).  The small deck by every method, and the 100 x 100
// deck with rodded nodes by its own LOR.
TEST(NeutronBalance, TheBooksOfARunClose) {
  std::vector<std::pair<std::string, std::string>> runs;
  for (const Method& m : methods())
    runs.emplace_back(m.name, with_method(read_source_file("examples/small-core.dat"), std::to_string(m.number)));
  runs.emplace_back("pwr100-lor", read_source_file("examples/pwr100-lor.dat"));
  for (const auto& [name, deck] : runs) {
    SCOPED_TRACE(name);
    const MemoryRun r = run_in_memory(deck, "0\n");
    ASSERT_TRUE(r.outcome.completed);
    const NeutronBalance& b = r.outcome.balance;
    const double K = r.outcome.KEFF;
    EXPECT_LT(std::fabs(b.residual), 1e-12);
    RegionBalance sum;
    for (const RegionBalance& g : b.region) {
      sum.production += g.production;
      sum.absorption += g.absorption;
      sum.leakage += g.leakage;
      // Region by region the balance holds only as far as the flux shape has
      // settled: the stop on KEFF leaves the shape of the large core (dominance
      // ratio 0.987) a few 1e-6 off at its rodded nodes.
      if (g.production > 0) {
        EXPECT_NEAR((g.absorption + g.leakage) / (g.production / K), 1.0, 1e-5);
      }
    }
    EXPECT_NEAR(sum.production, b.total.production, 1e-13 * b.total.production);
    EXPECT_NEAR(sum.absorption, b.total.absorption, 1e-13 * b.total.absorption);
    // The regions' leakages cancel down to the edge's: compared on the scale
    // of the flows between regions.
    EXPECT_NEAR(sum.leakage, b.total.leakage, 1e-13 * b.of_class(kCore).leakage);
    EXPECT_NEAR(b.total.production * kCoreHeight / kProductionPerWatt, r.outcome.results.POWER,
                1e-13 * r.outcome.results.POWER);
  }
}

}  // namespace
}  // namespace core2d::testing
