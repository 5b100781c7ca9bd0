// Integral results and the final block, against the worked examples and
// hand-computed figures.
#include "report/results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "model/storage.hpp"
#include "support/capture_sink.hpp"

namespace core2d::testing {
namespace {

constexpr double kPi = 3.141592653589793;

std::unique_ptr<Storage> mesh(int n, double delta, double rcore) {
  auto s = std::make_unique<Storage>();
  s->NMESH = n;
  s->DELTA = delta;
  s->HDELTA = 0.5 * delta;
  s->RCORE = rcore;
  s->PI = kPi;
  s->KEFF = 1.0;
  return s;
}

Results integrate(const Storage& s) {
  CapturedSink cap(false);
  return integrate_and_write_nodes(s, cap.sink);
}

TEST(Results, FinalBlockOfTheWorkedExample) {
  Results r;
  r.REACT = 0.2;
  r.POWER = 3.0e9;
  r.AVFLUX = 2.5e13;
  r.PEAK = 1.5;
  const std::string results =
      "\r\n"
      "  Reactivity =  0.200000000\r\n"
      "  Total Thermal Power =  3.0000000E+09 W \r\n"
      "  Average Flux =  2.5000000E+13 n/(cm2.s)\r\n"
      "  Radial Peaking Factor =  1.500000000\r\n"
      "\r\n"
      "  Processing time =   12.50 s \r\n";
  for (bool video : {true, false}) {
    CapturedSink cap(video);
    report_final_block(cap.sink, 27, 1.25, r, 12.5);
    EXPECT_EQ(cap.text("core.out"), "\r\n  External Iteration number =    27 Keff =  1.250000000\r\n" + results);
    // The console never shows the final iteration record.
    EXPECT_EQ(cap.text("console"), video ? results : "");
  }
}

TEST(Results, NodeRecordsGoIOuterJInnerWithCornerBasedPositions) {
  auto s = mesh(2, 1.0, 1.0);
  s->CLASS[2][1] = 2.0;  // node (1,2): X = 0.5, Y = 1.5
  s->CLASS[1][2] = 1.0;
  s->PHI[2][1] = 3.0e13;
  s->PHI[1][2] = -0.0;
  CapturedSink cap(false);
  integrate_and_write_nodes(*s, cap.sink);
  EXPECT_EQ(cap.text("core.pla"),
            "  0.5000000E+00  0.5000000E+00  0.0000000E+00\r\n"
            "  0.5000000E+00  0.1500000E+01  0.2000000E+01\r\n"
            "  0.1500000E+01  0.5000000E+00  0.1000000E+01\r\n"
            "  0.1500000E+01  0.1500000E+01  0.0000000E+00\r\n");
  EXPECT_EQ(cap.text("core.txt"),
            "  0.5000000E+00  0.5000000E+00  0.0000000E+00\r\n"
            "  0.5000000E+00  0.1500000E+01  0.3000000E+14\r\n"
            "  0.1500000E+01  0.5000000E+00  0.0000000E+00\r\n"
            "  0.1500000E+01  0.1500000E+01  0.0000000E+00\r\n");
  EXPECT_EQ(cap.text("console"), "");
  EXPECT_EQ(cap.text("core.out"), "");
}

TEST(Results, ReactivityIsAPlainRatio) {
  struct Case {
    double keff, react;
  };
  for (Case c : {Case{1.0, 0.0}, Case{1.25, 0.2}, Case{0.8, -0.25}}) {
    auto s = mesh(1, 1.0, 1.0);
    s->KEFF = c.keff;
    EXPECT_DOUBLE_EQ(integrate(*s).REACT, c.react) << c.keff;
  }
  auto s = mesh(1, 1.0, 1.0);
  s->KEFF = 0.0;
  EXPECT_EQ(integrate(*s).REACT, -std::numeric_limits<double>::infinity());
  s->KEFF = std::nan("");
  EXPECT_TRUE(std::isnan(integrate(*s).REACT));
}

TEST(Results, OneFissileNodeGivesItsPowerAndPeak) {
  // Node (2,1) of a 3x3 mesh with flux 2e13 and production 0.03.
  const double DELTA = 4.0, phi = 2.0e13, a = 0.03, RCORE = 5.0;
  auto s = mesh(3, DELTA, RCORE);
  s->PHI[1][2] = phi;
  s->ANISIF[1][2] = a;
  s->PHI[2][2] = 7.0e13;  // a flux without production adds nothing
  const Results r = integrate(*s);
  const double pdens = (phi * a) / 77500001280.0;
  const double power = ((pdens * DELTA) * DELTA) * 365.76;
  EXPECT_EQ(r.SUMANI, a);
  EXPECT_EQ(r.POWER, power);
  EXPECT_NEAR(r.POWER, (phi * a / 77500001280.0) * 16.0 * 365.76, 1e-12 * power);
  EXPECT_EQ(r.AVFLUX, (phi * a) / a);
  EXPECT_EQ(r.PDMAX, pdens);
  const double pdavg = power / (((kPi * RCORE) * RCORE) * 365.76);
  EXPECT_EQ(r.PEAK, pdens / pdavg);
  // One cell against the disc: pi*RCORE^2 / DELTA^2.
  EXPECT_NEAR(r.PEAK, kPi * 25.0 / 16.0, 1e-12);
}

TEST(Results, UniformFluxAndPowerDensity) {
  // Equal flux on 5 fissile nodes of differing production: the average is
  // the flux.  Equal production too: the peak is pi*RCORE^2 / (n*DELTA^2).
  const double phi = 3.3e13, DELTA = 2.0, RCORE = 3.0;
  auto s = mesh(3, DELTA, RCORE);
  const int nodes[5][2] = {{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}};
  const double prod[5] = {0.011, 0.017, 0.023, 0.029, 0.031};
  for (int k = 0; k < 5; ++k) {
    s->PHI[nodes[k][1]][nodes[k][0]] = phi;
    s->ANISIF[nodes[k][1]][nodes[k][0]] = prod[k];
  }
  EXPECT_NEAR(integrate(*s).AVFLUX, phi, 4 * phi * std::numeric_limits<double>::epsilon());
  for (auto& n : nodes) s->ANISIF[n[1]][n[0]] = 0.02;
  EXPECT_NEAR(integrate(*s).PEAK, kPi * 9.0 / (5 * 4.0), 1e-12);
}

TEST(Results, DegenerateFiguresAreNotNumbers) {
  // No production anywhere: 0/0 for the average flux and the peak.
  auto s = mesh(2, 1.0, 1.0);
  s->PHI[1][1] = 5.0;
  Results r = integrate(*s);
  EXPECT_TRUE(std::isnan(r.AVFLUX));
  EXPECT_EQ(r.POWER, 0.0);
  EXPECT_EQ(r.PDMAX, 0.0);
  EXPECT_TRUE(std::isnan(r.PEAK));
  // A power density that is not a number never becomes the largest one, and
  // with no positive density the largest stays 0.
  // The not-a-number node (2,2) comes last in the pass.
  s->ANISIF[1][1] = 0.01;
  s->PHI[1][1] = 1.0e13;
  s->ANISIF[2][2] = 0.01;
  s->PHI[2][2] = std::nan("");
  EXPECT_EQ(integrate(*s).PDMAX, (1.0e13 * 0.01) / 77500001280.0);
  s->PHI[1][1] = -1.0e13;
  EXPECT_EQ(integrate(*s).PDMAX, 0.0);
}

}  // namespace
}  // namespace core2d::testing
