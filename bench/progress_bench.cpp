// Writing inner progress records, " SOR Internal Iteration n. " I6
// " Max. Error = " E14.7, to a channel on /dev/null: the layout writer against
// the writer specialised for this fixed form.  Reported per record (counter
// "unit", seconds, and records per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "records/layout.hpp"
#include "records/output_channel.hpp"
#include "records/progress_record.hpp"

namespace core2d {
namespace {

// The record as an SOR run writes it (report/layouts.hpp forms it from the
// method's word and INNER_PROGRESS).
constexpr Layout kSorProgress = layout(R"#(" SOR Internal Iteration n. " I6 " Max. Error = " E14.7)#");

// Maximum errors as an inner solve prints them: from about 1e14 down to 1.
std::vector<double> errors() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(0.0, 14.0);
  std::vector<double> v(4096);
  for (double& x : v) x = std::pow(10.0, exponent(rng));
  return v;
}

void per_record(benchmark::State& st) {
  st.counters["unit"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  st.SetItemsProcessed(st.iterations());
}

void BM_progress_plain(benchmark::State& st) {
  OutputChannel out(6, "/dev/null");
  const std::vector<double> e = errors();
  std::int32_t ITIN = 1;
  for (auto _ : st) {
    write_layout(out, kSorProgress, {ITIN, e[static_cast<std::size_t>(ITIN) & 4095]});
    ++ITIN;
  }
  per_record(st);
}

void BM_progress_fast(benchmark::State& st) {
  OutputChannel out(6, "/dev/null");
  const std::vector<double> e = errors();
  const FixedRecord form = fixed_record(kSorProgress);
  std::int32_t ITIN = 1;
  for (auto _ : st) {
    write_fixed_record(out, form, ITIN, e[static_cast<std::size_t>(ITIN) & 4095]);
    ++ITIN;
  }
  per_record(st);
}

BENCHMARK(BM_progress_plain)->Name("progress record/plain");
BENCHMARK(BM_progress_fast)->Name("progress record/fast");

}  // namespace
}  // namespace core2d
