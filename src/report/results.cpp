/*
 * Works out the run's integral results from the final flux in a single pass over the mesh, writing
 * each node's map and flux records on the way. It then writes the final block and, after a Jacobi
 * run, the spectral radius and the over-relaxation parameter derived from it.
 */
#include "report/results.hpp"

#include <cmath>

#include "report/layouts.hpp"

namespace core2d {

Results integrate_and_write_nodes(const Storage& s, Sink& sink) {
  Results r;
  const int N = s.NMESH;
  for (int I = 1; I <= N; ++I) {
    const double X = s.DELTA * static_cast<double>(I) - s.HDELTA;
    for (int J = 1; J <= N; ++J) {
      const double Y = s.DELTA * static_cast<double>(J) - s.HDELTA;
      r.SUMANI = r.SUMANI + s.ANISIF[J][I];
      const double PROD = s.PHI[J][I] * s.ANISIF[J][I];
      // Dividing the production rate by kProductionPerWatt gives W/cm3.
      const double PDENS = PROD / kProductionPerWatt;
      r.AVFLUX = r.AVFLUX + PROD;
      // Power density times the node's volume: a DELTA square, kCoreHeight high.
      r.POWER = r.POWER + ((PDENS * s.DELTA) * s.DELTA) * kCoreHeight;
      // PDMAX starts at 0, so it never goes below zero.
      if (PDENS > r.PDMAX) r.PDMAX = PDENS;
      write_record<layouts::NODE_MAP>(sink.pla, X, Y, s.CLASS[J][I]);
      write_record<layouts::NODE_FLUX>(sink.txt, X, Y, s.PHI[J][I]);
    }
  }
  // Production-weighted: in effect the average over the fissile nodes.
  r.AVFLUX = r.AVFLUX / r.SUMANI;
  // Spread over the ideal cylinder of radius RCORE, not the cells counted as core.
  r.PDAVG = r.POWER / (((s.PI * s.RCORE) * s.RCORE) * kCoreHeight);
  r.PEAK = r.PDMAX / r.PDAVG;
  // For example, KEFF 1.25 gives 0.25/1.25 = 0.2.
  r.REACT = (s.KEFF - 1.0) / s.KEFF;
  return r;
}

void report_final_block(Sink& sink, std::int32_t IEXT, double KEFF, const Results& r, double TPROC) {
  auto results = [&](OutputChannel& ch) {
    write_record<layouts::REACTIVITY>(ch, r.REACT);
    write_record<layouts::POWER>(ch, r.POWER);
    write_record<layouts::FLUX>(ch, r.AVFLUX);
    write_record<layouts::PEAKING>(ch, r.PEAK);
    write_record<layouts::TIME>(ch, TPROC);
  };
  if (sink.video) results(sink.console);
  // Only core.out gets this record, so core.out receives six records and the console five.
  write_record<layouts::FINAL_ITERATION>(sink.out, IEXT, KEFF);
  results(sink.out);
}

// For example, SPRAD 0.6 gives sqrt(0.64) = 0.8, so 2/1.8 ≈ 1.111.
double optimal_omega(double SPRAD) { return 2.0 / (std::sqrt(1.0 - SPRAD * SPRAD) + 1.0); }

void report_jacobi_parameters(Sink& sink, double SPRAD) {
  const double OMEOPT = optimal_omega(SPRAD);
  if (sink.video) {
    write_record<layouts::SPECTRAL_RADIUS>(sink.console, SPRAD);
    write_record<layouts::OPTIMAL_PARAMETER>(sink.console, OMEOPT);
  }
  write_record<layouts::SPECTRAL_RADIUS>(sink.out, SPRAD);
  write_record<layouts::OPTIMAL_PARAMETER>(sink.out, OMEOPT);
}

}  // namespace core2d
