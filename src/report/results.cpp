#include "report/results.hpp"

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
      const double PDENS = PROD / kProductionPerWatt;
      r.AVFLUX = r.AVFLUX + PROD;
      // Power density times the node's volume: a DELTA square, kCoreHeight high.
      r.POWER = r.POWER + ((PDENS * s.DELTA) * s.DELTA) * kCoreHeight;
      if (PDENS > r.PDMAX) r.PDMAX = PDENS;
      write_layout(sink.pla, layouts::NODE_MAP, {X, Y, s.CLASS[J][I]});
      write_layout(sink.txt, layouts::NODE_FLUX, {X, Y, s.PHI[J][I]});
    }
  }
  // Production-weighted: in effect the average over the fissile nodes.
  r.AVFLUX = r.AVFLUX / r.SUMANI;
  // Spread over the ideal cylinder of radius RCORE, not the cells counted as core.
  r.PDAVG = r.POWER / (((s.PI * s.RCORE) * s.RCORE) * kCoreHeight);
  r.PEAK = r.PDMAX / r.PDAVG;
  r.REACT = (s.KEFF - 1.0) / s.KEFF;
  return r;
}

void report_final_block(Sink& sink, std::int32_t IEXT, double KEFF, const Results& r, double TPROC) {
  auto results = [&](OutputChannel& ch) {
    write_layout(ch, layouts::REACTIVITY, {r.REACT});
    write_layout(ch, layouts::POWER, {r.POWER});
    write_layout(ch, layouts::FLUX, {r.AVFLUX});
    write_layout(ch, layouts::PEAKING, {r.PEAK});
    write_layout(ch, layouts::TIME, {TPROC});
  };
  if (sink.video) results(sink.console);
  write_layout(sink.out, layouts::FINAL_ITERATION, {IEXT, KEFF});
  results(sink.out);
}

}  // namespace core2d
