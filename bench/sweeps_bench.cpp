// One sweep of each inner method on the 100 x 100 reflected core of
// examples/pwr100-*.dat, in the state half-way through the first inner solve
// of the run: the plain node-by-node sweep beside the fast sweep that the
// solvers run.  Reported per node update (counter "unit", seconds).
//
// Each case sweeps its own copy of that state again and again, so the flux
// goes on converging while it is timed, as it does in a run.  What a call of
// the fast solvers does once, before its first sweep or after its last, is
// timed in the "per call" cases, per node as well.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "model/coefficients.hpp"
#include "model/core_map.hpp"
#include "records/output_channel.hpp"
#include "report/sink.hpp"
#include "solvers/fast_sweeps.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/lor_pipeline.hpp"
#include "solvers/plain_sweeps.hpp"

namespace core2d {
namespace {

constexpr int kN = 100;

enum Method { kJacobi = 1, kGseid = 2, kSor = 3, kLor = 4 };

double plain_sweep(int method, Storage& s, double DELTA2) {
  double SUMSQ = 0;
  switch (method) {
    case kJacobi: return plain::jacobi_sweep(s, DELTA2, SUMSQ);
    case kGseid: return plain::gseid_sweep(s, DELTA2);
    case kSor: return plain::sor_sweep(s, DELTA2);
    default: return plain::lor_sweep(s, DELTA2);
  }
}

// The deck of examples/pwr100-<method>.dat without its rodded nodes, as the
// program reads it, then the first inner solve run half-way by the plain
// sweeps.
std::unique_ptr<Storage> half_way(int method) {
  auto s = std::make_unique<Storage>();
  s->SIDE = 400.0;
  s->RCORE = 170.0;
  s->RREFL = 190.0;
  s->NMESH = kN;
  s->METHOD = method;
  s->OMEGA = method == kSor ? 1.49 : method == kLor ? 1.3 : 1.0;
  s->DIFCOR = 1.30;
  s->SIGCOR = 0.0250;
  s->ANICOR = 0.0255;
  s->DIFREF = 1.00;
  s->SIGREF = 0.0040;
  s->DELTA = s->SIDE / static_cast<double>(s->NMESH);
  s->HSIDE = 0.5 * s->SIDE;
  s->HDELTA = 0.5 * s->DELTA;
  s->PI = 3.141592653589793;
  build_core_map(*s);
  assemble_coefficients(*s);
  s->KEFF = 1.0;
  const double DELTA2 = s->DELTA * s->DELTA;
  // Count the sweeps of the whole first solve, then start again and stop
  // half-way.
  auto work = std::make_unique<Storage>(*s);
  inner_start_up(*work, 1, DELTA2);
  int sweeps = 1;
  while (!(plain_sweep(method, *work, DELTA2) < 1.0 && sweeps != 1)) ++sweeps;
  inner_start_up(*s, 1, DELTA2);
  for (int k = 0; k < sweeps / 2; ++k) plain_sweep(method, *s, DELTA2);
  return s;
}

const Storage& state(int method) {
  static std::unique_ptr<Storage> states[5];
  if (!states[method]) states[method] = half_way(method);
  return *states[method];
}

void per_node(benchmark::State& st) {
  st.counters["unit"] = benchmark::Counter(static_cast<double>(kN) * kN,
                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_plain(benchmark::State& st, int method) {
  auto s = std::make_unique<Storage>(state(method));
  const double DELTA2 = s->DELTA * s->DELTA;
  for (auto _ : st) benchmark::DoNotOptimize(plain_sweep(method, *s, DELTA2));
  per_node(st);
}

// LOR runs K = kLorLanes sweeps at once (lor_pipeline.hpp): after the first
// sweep of a call, each sweep asked for is one cycle of the pipeline.
// With avx false, on the two-lane vectors of processors without AVX.
void BM_fast_lor(benchmark::State& st, bool avx) {
  auto s = std::make_unique<Storage>(state(kLor));
  auto p = std::make_unique<fast::LorPipeline>();
  fast::allow_avx(avx);
  fast::prepare_source(*s, s->DELTA * s->DELTA);
  fast::lor_pipeline_start(*s, *p);
  for (auto _ : st) benchmark::DoNotOptimize(fast::lor_pipeline_sweep(*p));
  fast::allow_avx(true);
  per_node(st);
}

void BM_fast(benchmark::State& st, int method) {
  auto s = std::make_unique<Storage>(state(method));
  fast::prepare_source(*s, s->DELTA * s->DELTA);
  if (method == kGseid || method == kSor) fast::prepare_wavefront(*s);
  if (method == kLor) fast::prepare_lines(*s);
  std::uint32_t k = 0;
  for (auto _ : st) {
    switch (method) {
      case kJacobi: benchmark::DoNotOptimize(fast::jacobi_sweep(*s, s->DSQ[++k & 1])); break;
      case kGseid: benchmark::DoNotOptimize(fast::gseid_sweep(*s)); break;
      case kSor: benchmark::DoNotOptimize(fast::sor_sweep(*s)); break;
      default: benchmark::DoNotOptimize(fast::lor_sweep(*s)); break;
    }
  }
  per_node(st);
}

// Once per call: the source term, and the wavefront packing or the pipeline's
// layout and row pivots.
void BM_call_start(benchmark::State& st, int method) {
  auto s = std::make_unique<Storage>(state(method));
  const double DELTA2 = s->DELTA * s->DELTA;
  for (auto _ : st) {
    fast::prepare_source(*s, DELTA2);
    if (method == kGseid || method == kSor) fast::prepare_wavefront(*s);
    if (method == kLor) {
      fast::LorPipeline p;
      fast::lor_pipeline_start(*s, p);
    }
    benchmark::ClobberMemory();
  }
  per_node(st);
}

// Once per LOR call: PHI, OLDPHI and the line vectors of the last sweep
// returned, back from the pipeline.
void BM_lor_call_end(benchmark::State& st) {
  auto s = std::make_unique<Storage>(state(kLor));
  auto p = std::make_unique<fast::LorPipeline>();
  fast::prepare_source(*s, s->DELTA * s->DELTA);
  fast::lor_pipeline_start(*s, *p);
  fast::lor_pipeline_sweep(*p);
  for (auto _ : st) {
    fast::lor_pipeline_finish(*s, *p);
    benchmark::ClobberMemory();
  }
  per_node(st);
}

// Once per JACOBI call: the sums of squares of its last two sweeps.
void BM_jacobi_call_end(benchmark::State& st) {
  auto s = std::make_unique<Storage>(state(kJacobi));
  fast::prepare_source(*s, s->DELTA * s->DELTA);
  fast::jacobi_sweep(*s, s->DSQ[0]);
  fast::jacobi_sweep(*s, s->DSQ[1]);
  for (auto _ : st) {
    benchmark::DoNotOptimize(fast::sum_of_squares(s->DSQ[0], kN));
    benchmark::DoNotOptimize(fast::sum_of_squares(s->DSQ[1], kN));
  }
  per_node(st);
}

// Once per GSEID or SOR call: PHI and OLDPHI back from the wavefront layout.
void BM_wave_call_end(benchmark::State& st) {
  auto s = std::make_unique<Storage>(state(kGseid));
  fast::prepare_source(*s, s->DELTA * s->DELTA);
  fast::prepare_wavefront(*s);
  fast::gseid_sweep(*s);
  for (auto _ : st) {
    fast::finish_wavefront(*s);
    benchmark::ClobberMemory();
  }
  per_node(st);
}

BENCHMARK_CAPTURE(BM_plain, JACOBI, kJacobi)->Name("JACOBI/plain");
BENCHMARK_CAPTURE(BM_fast, JACOBI, kJacobi)->Name("JACOBI/fast");
BENCHMARK_CAPTURE(BM_plain, GSEID, kGseid)->Name("GSEID/plain");
BENCHMARK_CAPTURE(BM_fast, GSEID, kGseid)->Name("GSEID/fast");
BENCHMARK_CAPTURE(BM_plain, SOR, kSor)->Name("SOR/plain");
BENCHMARK_CAPTURE(BM_fast, SOR, kSor)->Name("SOR/fast");
BENCHMARK_CAPTURE(BM_plain, LOR, kLor)->Name("LOR/plain");
BENCHMARK_CAPTURE(BM_fast_lor, AVX, true)->Name("LOR/fast");
BENCHMARK_CAPTURE(BM_fast_lor, SSE2, false)->Name("LOR two lanes/fast");
BENCHMARK_CAPTURE(BM_fast, LOR, kLor)->Name("LOR row by row/fast");
BENCHMARK_CAPTURE(BM_call_start, JACOBI, kJacobi)->Name("per call/JACOBI start");
BENCHMARK(BM_jacobi_call_end)->Name("per call/JACOBI end");
BENCHMARK_CAPTURE(BM_call_start, GSEID, kGseid)->Name("per call/GSEID start");
BENCHMARK_CAPTURE(BM_call_start, SOR, kSor)->Name("per call/SOR start");
BENCHMARK(BM_wave_call_end)->Name("per call/GSEID, SOR end");
BENCHMARK_CAPTURE(BM_call_start, LOR, kLor)->Name("per call/LOR start");
BENCHMARK(BM_lor_call_end)->Name("per call/LOR end");

}  // namespace
}  // namespace core2d
