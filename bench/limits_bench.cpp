// What the processor allows a sweep, measured in the same run as the sweeps
// (sweeps_bench.cpp), so that the summary can set each sweep beside its
// limits:
//   - "limit/division <n> lanes": independent double divisions on vectors of
//     n lanes (1: scalar), per double.  Every point sweep divides once per
//     node (by CO); the line sweep divides nothing per sweep, its reciprocal
//     pivots being formed once per call.
//   - "limit/cache <NAME>": reading and writing, once, as many bytes as the
//     fast sweep of method NAME streams per node in one pass over the mesh at
//     NMESH = 100, from a working set of that size (about 0.9 MB: the
//     second-level cache), per node update (a JACOBI pass updates every node
//     twice).
// Reported per double or per node (counter "unit", seconds), like the sweeps.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "solvers/vectors.hpp"
#include "solvers/workspace.hpp"

namespace core2d {
namespace {

constexpr int kNodes = 100 * 100;

// The bytes each fast sweep moves per node update at NMESH = 100, counting
// every array that passes through the cache once per sweep; the neighbours of
// a node (rows above and below, the columns either side) are values other
// nodes of the same sweep bring in, read again from the first-level cache,
// and count nothing.
// The state of the benchmark, like every run, has one coupling per face
// (CW(I,J) = CE(I-1,J), CS(I,J) = CN(I,J-1)) and OLDPHI = PHI, so the sweeps
// read CW and CS again from the CE and CN of a neighbour already loaded.
//   JACOBI  runs two sweeps in one pass over the rows: reads CE CN CO T and
//           the old flux once for both; writes the flux of each sweep (the
//           sweeps alternate between PHI and OLDPHI, no copy; the second
//           reads the first one's rows back from the first-level cache) and
//           the change DSQ of each:           5 x 8 + 4 x 8 per pass of two.
//   GSEID,  two sweeps in flight over the short wavefront layout read its
//   SOR     CE CN CO T and the flux once for both, and write the flux and
//           the values the second sweep replaces (kept in case the call
//           ends after the first):            5 x 8 + 2 x 8 per pass of two.
//   LOR     reads the packed CE CN CO T R ALEF (the short pack: CW and CS
//           are the CE of the west node and the CN of the band row below)
//           and the flux of the pipeline; writes the flux and the replaced
//           value to the history (BET, 800 values a step, stays in the
//           first-level cache):                              7 x 8 + 2 x 8.
struct Stream {
  const char* method;
  int read, written;  // bytes per node and pass over the mesh
  int sweeps;         // node updates per node and pass
};
constexpr Stream kStreams[] = {
    {"JACOBI", 40, 32, 2},
    {"GSEID", 40, 16, 2},
    {"SOR", 40, 16, 2},
    {"LOR", 56, 16, 1},
};

// ------------------------------------------------------------ division

constexpr int kDivisions = 1024;  // three arrays of 8 KiB: first-level cache

struct DivisionData {
  std::vector<double> a, b, q;
  DivisionData() : a(kDivisions), b(kDivisions), q(kDivisions) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(1.0, 2.0);
    for (int i = 0; i < kDivisions; ++i) {
      a[i] = u(rng);
      b[i] = u(rng);
    }
  }
};

template <int W>
[[gnu::always_inline]] inline void divide_vectors(double* q, const double* a, const double* b) {
  using V = typename fast::Vec<W>::D;
  for (int i = 0; i < kDivisions; i += W) {
    V x, y;
    fast::load(x, a + i);
    fast::load(y, b + i);
    fast::store(q + i, x / y);
  }
}

// Scalar divisions, kept scalar: the empty statement hides each quotient from
// the vectoriser.
void divide_1(double* q, const double* a, const double* b) {
  for (int i = 0; i < kDivisions; ++i) {
    double x = a[i] / b[i];
#if defined(__x86_64__)
    asm("" : "+x"(x));
#endif
    q[i] = x;
  }
}
void divide_2(double* q, const double* a, const double* b) { divide_vectors<2>(q, a, b); }
#if CORE2D_AVX
CORE2D_TARGET_AVX void divide_4(double* q, const double* a, const double* b) { divide_vectors<4>(q, a, b); }
CORE2D_TARGET_AVX512 void divide_8(double* q, const double* a, const double* b) { divide_vectors<8>(q, a, b); }
#endif

void BM_division(benchmark::State& st, void (*divide)(double*, const double*, const double*)) {
  DivisionData d;
  for (auto _ : st) {
    divide(d.q.data(), d.a.data(), d.b.data());
    benchmark::ClobberMemory();
  }
  st.counters["unit"] =
      benchmark::Counter(kDivisions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ------------------------------------------------------------ cache

// Reads `in` and writes `out` once, on the widest vectors the processor has.
template <int W>
[[gnu::always_inline]] inline double stream_vectors(const double* in, std::size_t nin, double* out,
                                                    std::size_t nout) {
  using V = typename fast::Vec<W>::D;
  constexpr std::size_t kStep = 4 * W;  // four independent sums
  V s0{}, s1{}, s2{}, s3{};
  for (std::size_t i = 0; i + kStep <= nin; i += kStep) {
    V x0, x1, x2, x3;
    fast::load(x0, in + i);
    fast::load(x1, in + i + W);
    fast::load(x2, in + i + 2 * W);
    fast::load(x3, in + i + 3 * W);
    s0 += x0;
    s1 += x1;
    s2 += x2;
    s3 += x3;
  }
  const V s = (s0 + s1) + (s2 + s3);
  for (std::size_t i = 0; i + W <= nout; i += W) fast::store(out + i, s);
  double total = 0;
  for (int l = 0; l < W; ++l) total += s[l];
  return total;
}

double stream_2(const double* in, std::size_t nin, double* out, std::size_t nout) {
  return stream_vectors<2>(in, nin, out, nout);
}
#if CORE2D_AVX
CORE2D_TARGET_AVX double stream_4(const double* in, std::size_t nin, double* out, std::size_t nout) {
  return stream_vectors<4>(in, nin, out, nout);
}
CORE2D_TARGET_AVX512 double stream_8(const double* in, std::size_t nin, double* out, std::size_t nout) {
  return stream_vectors<8>(in, nin, out, nout);
}
#endif

void BM_cache(benchmark::State& st, Stream stream) {
  const std::size_t nin = static_cast<std::size_t>(stream.read) / 8 * kNodes;
  const std::size_t nout = static_cast<std::size_t>(stream.written) / 8 * kNodes;
  std::vector<double> in(nin, 1.0), out(nout);
  auto run = stream_2;
#if CORE2D_AVX
  if (processor_has_avx512f())
    run = stream_8;
  else if (processor_has_avx())
    run = stream_4;
#endif
  for (auto _ : st) {
    benchmark::DoNotOptimize(run(in.data(), nin, out.data(), nout));
    benchmark::ClobberMemory();
  }
  st.counters["unit"] = benchmark::Counter(static_cast<double>(kNodes) * stream.sweeps,
                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  st.counters["bytes"] = static_cast<double>(stream.read + stream.written) / stream.sweeps;  // per node update
}

const bool registered = [] {
  benchmark::RegisterBenchmark("limit/division 1 lane", BM_division, divide_1);
  benchmark::RegisterBenchmark("limit/division 2 lanes", BM_division, divide_2);
#if CORE2D_AVX
  if (processor_has_avx()) benchmark::RegisterBenchmark("limit/division 4 lanes", BM_division, divide_4);
  if (processor_has_avx512f()) benchmark::RegisterBenchmark("limit/division 8 lanes", BM_division, divide_8);
#endif
  for (const Stream& s : kStreams)
    benchmark::RegisterBenchmark((std::string("limit/cache ") + s.method).c_str(), BM_cache, s);
  return true;
}();

}  // namespace
}  // namespace core2d
