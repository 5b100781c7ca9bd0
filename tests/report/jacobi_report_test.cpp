// The records that follow a Jacobi run: the spectral-radius estimate and the
// optimal over-relaxation parameter derived from it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/capture_sink.hpp"
#include "report/results.hpp"

namespace core2d::testing {
namespace {

TEST(JacobiReport, JacobiParametersOfTheWorkedExample) {
  for (bool video : {true, false}) {
    CapturedSink cap(video);
    // With radius 0.8, the parameter is 2/(sqrt(1 - 0.64) + 1) = 2/1.6 = 1.25, which is the second
    // record of the pair.
    report_jacobi_parameters(cap.sink, 0.8);
    const std::string pair =
        "\r\n  Jacobi matrix spectral radius =  0.800000000\r\n  Optimal Overrelaxation Parameter =  1.250000000\r\n";
    EXPECT_EQ(cap.text("core.out"), pair);
    // The console copy appears only when video is on; core.out gets the pair either way.
    EXPECT_EQ(cap.text("console"), video ? pair : "");
  }
}

TEST(JacobiReport, OptimalParameterAtTheEndsOfTheRange) {
  EXPECT_EQ(optimal_omega(0.0), 1.0);
  EXPECT_EQ(optimal_omega(1.0), 2.0);
  // Exact equality, so the formula's order of operations must stay as written here.
  EXPECT_EQ(optimal_omega(0.8), 2.0 / (std::sqrt(1.0 - 0.8 * 0.8) + 1.0));
  // A radius above 1 puts a negative under the square root, giving NaN.
  EXPECT_TRUE(std::isnan(optimal_omega(1.5)));
  EXPECT_TRUE(std::isnan(optimal_omega(std::nan(""))));
  CapturedSink cap(false);
  report_jacobi_parameters(cap.sink, std::nan(""));
  // NaN fills each numeric field right-aligned to the field's width.
  EXPECT_EQ(cap.text("core.out"),
            "\r\n  Jacobi matrix spectral radius =          NaN\r\n  Optimal Overrelaxation Parameter =          NaN\r\n");
}

}  // namespace
}  // namespace core2d::testing
