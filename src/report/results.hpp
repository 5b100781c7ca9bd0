// The integral results of a run and the records that report them.
#pragma once

#include <cstdint>

#include "model/storage.hpp"
#include "report/sink.hpp"

namespace core2d {

struct Results {
  double SUMANI = 0;  // sum of ANISIF over the mesh, 1/cm
  double AVFLUX = 0;  // production-weighted average flux, n/(cm2.s)
  double POWER = 0;   // total thermal power, W
  double PDMAX = 0;   // largest node power density, W/cm3
  double PDAVG = 0;   // power over the ideal core cylinder's volume, W/cm3
  double PEAK = 0;    // radial peaking factor
  double REACT = 0;   // reactivity (KEFF - 1)/KEFF
};

// Production rate (n/(cm3.s)) per unit of power density (W/cm3).
inline constexpr double kProductionPerWatt = 77500001280.0;
// Axial height of the core, cm.
inline constexpr double kCoreHeight = 365.76;

// One pass over the mesh, I outer and J inner: sums the results and writes each
// node's record to core.pla (X, Y, CLASS) and core.txt (X, Y, PHI).
Results integrate_and_write_nodes(const Storage& s, Sink& sink);

// The final block: five records to the console (when video is on), then six
// to core.out.
void report_final_block(Sink& sink, std::int32_t IEXT, double KEFF, const Results& r, double TPROC);

// After a Jacobi run: the optimal over-relaxation parameter from the spectral
// radius of the Jacobi iteration matrix, 2/(sqrt(1 - SPRAD^2) + 1).
double optimal_omega(double SPRAD);

// The spectral-radius and optimal-parameter records (console pair first).
void report_jacobi_parameters(Sink& sink, double SPRAD);

}  // namespace core2d
