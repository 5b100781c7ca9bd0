// The inner-iteration frame through JACOBI, on problems small enough to follow
// by hand: the start-up flux, the tolerance of 1.0 (equality does not
// converge), the records written and withheld, the cap and its warning, the
// spectral-radius estimate, and the degenerate meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "support/capture_sink.hpp"
#include "base/stop.hpp"
#include "records/layout.hpp"
#include "report/layouts.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/solvers.hpp"
#include "support/solver_workspace.hpp"

namespace core2d::testing {
namespace {

std::string jacobi_record(const char* iteration, const char* error) {
  return std::string(" Jacobi Internal Iteration n. ") + iteration + " Max. Error = " + error + "\r\n";
}

const std::string kWarning = "\r\n <<<<< Warning: Convergence Problems >>>>>\r\n";

// Two nodes of a 2x2 mesh coupled to each other only, with no source:
// x1' = x2/2 and x2' = x1/2, every product and change exact.  The other two
// nodes stay at 0.  The coefficients are set by hand, not assembled.
std::unique_ptr<Storage> coupled_pair(double x1) {
  auto s = std::make_unique<Storage>();
  s->NMESH = 2;
  s->DELTA = 1.0;
  s->KEFF = 1.0;
  for (int I = 1; I <= 2; ++I)
    for (int J = 1; J <= 2; ++J) s->CO[J][I] = 1.0;
  s->CE[1][1] = 0.5;  // node (1,1) sees (2,1)
  s->CW[1][2] = 0.5;  // node (2,1) sees (1,1)
  s->PHI[1][1] = x1;  // the flux a previous outer iteration left
  return s;
}

TEST(JacobiFrame, ErrorOfExactlyOneDoesNotConverge) {
  // From x = (4, 0): sweeps give (0, 2), (1, 0), (0, 0.5), (0.25, 0) with
  // largest changes 4, 2, 1, 0.5.  Iteration 3 (error exactly 1.0) is
  // recorded and sweeping goes on; iteration 4 converges without a record.
  for (bool video : {true, false}) {
    SCOPED_TRACE(video ? "video" : "no video");
    auto s = coupled_pair(4.0);
    CapturedSink cap(video);
    std::int32_t ITIN = -7, IEXT = 2;
    double SPRAD = -1.0;
    JACOBI(*s, *test_workspace(), cap.sink, ITIN, SPRAD, IEXT);
    EXPECT_EQ(ITIN, 4);
    EXPECT_EQ(IEXT, 2);
    const std::string records = jacobi_record("     1", " 0.4000000E+01") + jacobi_record("     2", " 0.2000000E+01") +
                                jacobi_record("     3", " 0.1000000E+01");
    EXPECT_EQ(cap.text("core.out"), records);
    EXPECT_EQ(cap.text("console"), video ? records : "");
    EXPECT_EQ(s->PHI[1][1], 0.25);
    EXPECT_EQ(s->PHI[1][2], 0.0);
    // Sums of squared changes 1.25 then 0.3125: the last ratio is 1/4.
    EXPECT_EQ(SPRAD, 0.5);
    // Ring and untouched nodes stay 0.
    EXPECT_EQ(s->PHI[2][1], 0.0);
    EXPECT_EQ(s->PHI[0][1], 0.0);
    EXPECT_EQ(s->PHI[1][3], 0.0);
  }
}

TEST(JacobiFrame, SpectralRadiusOfACallConvergingAtItsSecondSweep) {
  // From x = (1, 0): changes (-1, 0.5) then (0.25, -0.5).  SUMSQ1 = 1.25,
  // SUMSQ2 = 0.3125: SPRAD = sqrt(0.3125/1.25) = 0.5, neither sqrt(SUMSQ2)
  // nor the first sweep's sqrt(SUMSQ1/1.0).
  auto s = coupled_pair(1.0);
  CapturedSink cap(false);
  std::int32_t ITIN = 0, IEXT = 2;
  double SPRAD = 0.0;
  JACOBI(*s, *test_workspace(), cap.sink, ITIN, SPRAD, IEXT);
  EXPECT_EQ(ITIN, 2);
  EXPECT_EQ(SPRAD, std::sqrt(0.3125 / 1.25));
  EXPECT_EQ(cap.text("core.out"), jacobi_record("     1", " 0.1000000E+01"));
}

TEST(JacobiFrame, CapWritesTheWarningToCoreOutOnly) {
  // From x = (1e6, 0) the changes halve every sweep: far from 1.0 at sweep 3.
  auto s = coupled_pair(1.0e6);
  CapturedSink cap(true);
  std::int32_t ITIN = 0, IEXT = 2;
  double SPRAD = 0.0;
  JACOBI(*s, *test_workspace(), cap.sink, ITIN, SPRAD, IEXT, 3);
  EXPECT_EQ(ITIN, 4);  // cap + 1
  const std::string records = jacobi_record("     1", " 0.1000000E+07") + jacobi_record("     2", " 0.5000000E+06") +
                              jacobi_record("     3", " 0.2500000E+06");
  EXPECT_EQ(cap.text("core.out"), records + kWarning);
  EXPECT_EQ(cap.text("console"), records);
  // The last sweep's flux stays: sweeps gave (0, 5e5), (2.5e5, 0), (0, 1.25e5).
  EXPECT_EQ(s->PHI[1][1], 0.0);
  EXPECT_EQ(s->PHI[1][2], 1.25e5);
  EXPECT_EQ(SPRAD, 0.5);
}

TEST(JacobiFrame, SweepUsesThePreviousSweepAndItsFixedGrouping) {
  // Centre node of a 3x3 mesh with neighbours E = 1e16, N = 1, W = -1e16,
  // S = 1 and unit couplings: ((E + N) + W) + S = (1e16 + 0) - 1e16 + 1 = 1,
  // while (E + W) + (N + S) would give 2.  All four neighbours are interior
  // nodes that the same sweep sets to 0; the centre must still see their old
  // values (an in-place sweep would give 1e16).
  auto s = std::make_unique<Storage>();
  s->NMESH = 3;
  s->DELTA = 0.5;
  s->KEFF = 0.5;
  for (int I = 1; I <= 3; ++I)
    for (int J = 1; J <= 3; ++J) s->CO[J][I] = 1.0;
  s->CE[2][2] = s->CN[2][2] = s->CW[2][2] = s->CS[2][2] = 1.0;
  s->PHI[2][3] = 1e16;
  s->PHI[3][2] = 1.0;
  s->PHI[2][1] = -1e16;
  s->PHI[1][2] = 1.0;
  s->SOURCE[2][2] = 1.0;  // (0.25*1)/0.5 = 0.5
  CapturedSink cap(false);
  std::int32_t ITIN = 0, IEXT = 2;
  double SPRAD = 0.0;
  JACOBI(*s, *test_workspace(), cap.sink, ITIN, SPRAD, IEXT, 1);
  EXPECT_EQ(ITIN, 2);
  EXPECT_EQ(s->PHI[2][2], 1.5);
  EXPECT_EQ(s->PHI[2][3], 0.0);
  EXPECT_EQ(s->PHI[1][2], 0.0);
  EXPECT_EQ(cap.text("core.out"), jacobi_record("     1", " 0.1000000E+17") + kWarning);
}

TEST(JacobiFrame, StartUpOfTheFirstOuterIterationDropsTheCouplings) {
  const double DELTA = 0.3, S = 1e13, CO = 2.14, K = 0.839;
  const double DELTA2 = DELTA * DELTA;
  const double expected = ((DELTA2 * S) / CO) / K;
  // The other groupings round differently for these values.
  ASSERT_NE(expected, (DELTA2 * S) / (CO * K));
  ASSERT_NE(expected, ((DELTA2 * S) / K) / CO);
  ASSERT_NE(expected, (DELTA2 * (S / CO)) / K);

  auto s = std::make_unique<Storage>();
  s->NMESH = 2;
  s->DELTA = DELTA;
  s->KEFF = K;
  for (int I = 0; I <= 4; ++I)
    for (int J = 0; J <= 4; ++J) s->PHI[J][I] = s->OLDPHI[J][I] = 9.0;
  for (int I = 1; I <= 2; ++I)
    for (int J = 1; J <= 2; ++J) {
      s->SOURCE[J][I] = S;
      s->CO[J][I] = CO;
      s->CE[J][I] = 5.0;  // ignored by the start-up
    }
  inner_start_up(*s, 1, DELTA2);
  for (int I = 0; I <= 3; ++I)
    for (int J = 0; J <= 3; ++J) {
      const bool ring = I == 0 || J == 0 || I == 3 || J == 3;
      EXPECT_EQ(s->PHI[J][I], ring ? 0.0 : expected) << I << "," << J;
      EXPECT_EQ(s->OLDPHI[J][I], s->PHI[J][I]) << I << "," << J;
    }
  EXPECT_EQ(s->PHI[4][4], 9.0);  // beyond the ring nothing is touched

  // A later outer iteration starts from the flux it finds, ring included.
  s->PHI[1][1] = 7.0;
  s->PHI[0][2] = 3.0;
  inner_start_up(*s, 2, DELTA2);
  EXPECT_EQ(s->PHI[1][1], 7.0);
  EXPECT_EQ(s->OLDPHI[1][1], 7.0);
  EXPECT_EQ(s->OLDPHI[0][2], 3.0);
  EXPECT_EQ(s->OLDPHI[2][2], expected);
}

TEST(JacobiFrame, EmptyMeshWritesOneRecordWithZeroErrorAndEndsAtTwo) {
  auto s = std::make_unique<Storage>();
  s->NMESH = 0;
  s->DELTA = 1.0;
  s->KEFF = 1.0;
  for (int I = 0; I <= 2; ++I)
    for (int J = 0; J <= 2; ++J) s->PHI[J][I] = 4.0;
  CapturedSink cap(true);
  std::int32_t ITIN = 0, IEXT = 1;
  double SPRAD = 0.0;
  JACOBI(*s, *test_workspace(), cap.sink, ITIN, SPRAD, IEXT);
  EXPECT_EQ(ITIN, 2);
  EXPECT_EQ(cap.text("core.out"), jacobi_record("     1", " 0.0000000E+00"));
  EXPECT_EQ(cap.text("console"), jacobi_record("     1", " 0.0000000E+00"));
  // The start-up zeroes the four ring nodes of the 0..1 square only.
  EXPECT_EQ(s->PHI[0][0], 0.0);
  EXPECT_EQ(s->PHI[1][1], 0.0);
  EXPECT_EQ(s->PHI[2][2], 4.0);
  // sqrt(0/1) at the first sweep, sqrt(0/0) at the second: not a number.
  EXPECT_TRUE(std::isnan(SPRAD));
}

TEST(JacobiFrame, ChangeThatIsNotANumberNeverRaisesTheError) {
  // CO = 0 and no source: the start-up and every sweep give 0/0.  (A small
  // cap keeps a not-a-number error that never converges from running long.)
  auto s = std::make_unique<Storage>();
  s->NMESH = 1;
  s->DELTA = 1.0;
  s->KEFF = 1.0;
  CapturedSink cap(false);
  std::int32_t ITIN = 0, IEXT = 1;
  double SPRAD = 0.0;
  JACOBI(*s, *test_workspace(), cap.sink, ITIN, SPRAD, IEXT, 5);
  EXPECT_TRUE(std::isnan(s->PHI[1][1]));
  EXPECT_EQ(ITIN, 2);
  EXPECT_EQ(cap.text("core.out"), jacobi_record("     1", " 0.0000000E+00"));
}

TEST(JacobiFrame, RingBeyondTheArraysStopsTheStartUpOnPhi) {
  auto s = std::make_unique<Storage>();
  s->NMESH = 101;
  try {
    inner_start_up(*s, 1, 1.0);
    FAIL() << "NMESH 101 must stop at the start-up";
  } catch (const RunStop& stop) {
    const std::string what = stop.what();
    // The first ring access beyond the bound is PHI(102, 0).
    EXPECT_NE(what.find("PHI"), std::string::npos) << what;
    EXPECT_NE(what.find("subscript 1"), std::string::npos) << what;
    EXPECT_NE(what.find("102"), std::string::npos) << what;
    EXPECT_NE(what.find("101"), std::string::npos) << what;
  }
  // N = 100 uses ring index 101 and runs.
  s->NMESH = 100;
  EXPECT_NO_THROW(inner_start_up(*s, 1, 1.0));
}

}  // namespace
}  // namespace core2d::testing
