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
#include <map>
#include <memory>
#include <string>

#include "model/setup.hpp"
#include "records/output_channel.hpp"
#include "report/sink.hpp"
#include "solvers/fast_sweeps.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/methods.hpp"
#include "solvers/workspace.hpp"

namespace core2d {
namespace {

constexpr int kN = 100;

double plain_sweep(const Method& m, Storage& s, double DELTA2) {
  double SUMSQ = 0;
  return m.plain_sweep(s, DELTA2, SUMSQ);
}

// The over-relaxation factor of examples/pwr100-<method>.dat.
double deck_omega(const Method& m) {
  const std::string name = m.name;
  return name == "SOR" ? 1.49 : name == "LOR" ? 1.3 : 1.0;
}

// The deck of examples/pwr100-<method>.dat without its rodded nodes, as the
// program reads it, then the first inner solve run half-way by the plain
// sweeps.
std::unique_ptr<Storage> half_way(const Method& method) {
  auto s = std::make_unique<Storage>();
  set_up_head({400.0, 170.0, 190.0, kN, method.number, deck_omega(method), 1.30, 0.0250, 0.0255, 1.00, 0.0040}, *s);
  build_model(*s);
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

const Storage& state(const Method& method) {
  static std::map<std::int32_t, std::unique_ptr<Storage>> states;
  std::unique_ptr<Storage>& s = states[method.number];
  if (!s) s = half_way(method);
  return *s;
}

void per_node(benchmark::State& st) {
  st.counters["unit"] = benchmark::Counter(static_cast<double>(kN) * kN,
                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_plain(benchmark::State& st, const Method& method) {
  auto s = std::make_unique<Storage>(state(method));
  const double DELTA2 = s->DELTA * s->DELTA;
  for (auto _ : st) benchmark::DoNotOptimize(plain_sweep(method, *s, DELTA2));
  per_node(st);
}

// LOR runs K = kLorLanes sweeps at once (lor/pipeline.hpp): after the first
// sweep of a call, each sweep asked for is one cycle of the pipeline.  On
// vectors of `lanes` lanes, 0 for the width the processor takes.
void BM_fast(benchmark::State& st, const Method& method, int lanes) {
  auto s = std::make_unique<Storage>(state(method));
  auto w = std::make_unique<Workspace>();
  if (lanes != 0) {
    w->lanes = lanes;
    w->avx512 = w->avx512 && lanes == 8;
  }
  method.fast().start(*s, *w, s->DELTA * s->DELTA);
  std::int32_t k = 0;
  for (auto _ : st) benchmark::DoNotOptimize(method.fast().sweep(*s, *w, ++k));
  per_node(st);
}

// LOR's sweep row by row, which serves the meshes too small for the pipeline.
void BM_lor_row_by_row(benchmark::State& st) {
  auto s = std::make_unique<Storage>(state(*find_method(4)));
  auto w = std::make_unique<Workspace>();
  fast::prepare_source(*s, *w, s->DELTA * s->DELTA);
  fast::prepare_lines(*s, *w);
  for (auto _ : st) benchmark::DoNotOptimize(fast::lor_sweep(*s, *w));
  per_node(st);
}

// Once per call: the source term, and the wavefront packing or the pipeline's
// layout and row pivots.
void BM_call_start(benchmark::State& st, const Method& method) {
  auto s = std::make_unique<Storage>(state(method));
  auto w = std::make_unique<Workspace>();
  const double DELTA2 = s->DELTA * s->DELTA;
  for (auto _ : st) {
    method.fast().start(*s, *w, DELTA2);
    benchmark::ClobberMemory();
  }
  per_node(st);
}

// Once per JACOBI call: the flux put in PHI and OLDPHI, and the sums of
// squares of its last two sweeps.
void BM_jacobi_call_end(benchmark::State& st) {
  auto s = std::make_unique<Storage>(state(*find_method(1)));
  auto w = std::make_unique<Workspace>();
  fast::prepare_source(*s, *w, s->DELTA * s->DELTA);
  fast::jacobi_sweep(*s, *w, 1);
  fast::jacobi_sweep(*s, *w, 2);
  for (auto _ : st) {
    fast::jacobi_finish(*s, *w);
    benchmark::DoNotOptimize(fast::sum_of_squares(fast::jacobi_changes(*w, 2), kN));
    benchmark::DoNotOptimize(fast::sum_of_squares(fast::jacobi_changes(*w, 1), kN));
  }
  per_node(st);
}

// Once per GSEID or SOR call: PHI and OLDPHI back from the wavefront layout.
void BM_wave_call_end(benchmark::State& st) {
  auto s = std::make_unique<Storage>(state(*find_method(2)));
  auto w = std::make_unique<Workspace>();
  fast::prepare_source(*s, *w, s->DELTA * s->DELTA);
  fast::prepare_wavefront(*s, *w);
  fast::gseid_sweep(*s, *w);
  for (auto _ : st) {
    fast::finish_wavefront(*s, *w);
    benchmark::ClobberMemory();
  }
  per_node(st);
}

// Once per LOR call: PHI, OLDPHI and the line vectors of the last sweep
// returned, back from the pipeline.
void BM_lor_call_end(benchmark::State& st) {
  const Method& lor = *find_method(4);
  auto s = std::make_unique<Storage>(state(lor));
  auto w = std::make_unique<Workspace>();
  lor.fast().start(*s, *w, s->DELTA * s->DELTA);
  lor.fast().sweep(*s, *w, 1);
  for (auto _ : st) {
    lor.fast().finish(*s, *w);
    benchmark::ClobberMemory();
  }
  per_node(st);
}

// Per method of the table: "<NAME>/plain" beside "<NAME>/fast" (at the width
// the processor takes) and "<NAME> <n> lanes/fast" on the narrower vectors
// of other processors, and the work its fast solver does once per call,
// before the first sweep.  Then what the JACOBI, the wavefront and the LOR
// calls do after their last sweep, and LOR row by row.
const bool registered = [] {
  for (const Method& m : methods()) {
    benchmark::RegisterBenchmark((std::string(m.name) + "/plain").c_str(), BM_plain, m);
    benchmark::RegisterBenchmark((std::string(m.name) + "/fast").c_str(), BM_fast, m, 0);
    for (int lanes : {4, 2})
      if (lanes < processor_lanes() && (lanes != 4 || processor_has_avx()))
        benchmark::RegisterBenchmark((std::string(m.name) + " " + std::to_string(lanes) + " lanes/fast").c_str(),
                                     BM_fast, m, lanes);
  }
  benchmark::RegisterBenchmark("LOR row by row/fast", BM_lor_row_by_row);
  for (const Method& m : methods())
    benchmark::RegisterBenchmark(("per call/" + std::string(m.name) + " start").c_str(), BM_call_start, m);
  benchmark::RegisterBenchmark("per call/JACOBI end", BM_jacobi_call_end);
  benchmark::RegisterBenchmark("per call/GSEID, SOR end", BM_wave_call_end);
  benchmark::RegisterBenchmark("per call/LOR end", BM_lor_call_end);
  return true;
}();

}  // namespace
}  // namespace core2d
