// The arithmetic floor of each sweep: the node formula of its method exactly
// as the fast sweep computes it, on nodes that do not depend on one another
// and whose operands sit in the first-level cache, on vectors of each width.
// "limit/arithmetic <NAME> <n> lanes", per node (counter "unit", seconds).
//
// What a node costs here no data layout can remove:
//   JACOBI  kernel::jacobi, the change phi - c, its magnitude and the maximum
//           (ERRMAX); stores the flux and the change.
//   GSEID   kernel::gauss_seidel, the change, its magnitude and the maximum;
//           stores the flux.  (The wavefront masks only the vectors that
//           hold a ring node or a row beyond N, about one in ten at
//           NMESH = 100: the floor is its unmasked vectors.)
//   SOR     the same with kernel::relax after the Gauss-Seidel value.
//   LOR     kernel::line_rhs, the forward step kernel::tdma_bet (A = 0 - CW),
//           the back step kernel::tdma_back, the masked change, magnitude and
//           maximum, and the blend of the pipeline's inactive lanes; stores
//           the flux.
// Each node loads only its own fields and one flux value (the reading a node
// needs in any layout): CE, CN, CO, T (LOR also CW, CS, R, ALEF and the
// mask of its inactive lanes).  Its neighbours' flux, and with one
// coupling per face its CW and CS, are the values the neighbouring vectors
// loaded, held in registers; the TDMA predecessor and successor are the
// neighbouring vectors' loaded values too, so no chain links the nodes.
// Four maxima in turn keep the ERRMAX reduction off the critical path.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "solvers/kernels.hpp"
#include "solvers/vectors.hpp"
#include "solvers/workspace.hpp"

namespace core2d {
namespace {

// 256 nodes computed per pass (and three vectors around them), twelve
// fields: 26 KiB, within the first-level cache.
constexpr int kNodes = 256;
constexpr int kPasses = 32;  // passes over the nodes per benchmark iteration
constexpr double kOmega = 1.3;

enum class Formula { kJacobi, kGaussSeidel, kSor, kLine };

struct Operands {
  enum { kFlux, kCE, kCN, kCW, kCS, kCO, kT, kR, kALEF, kMask, kOut, kChange, kFields };
  std::vector<double> f[kFields];
  Operands() {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.5, 1.0);
    for (auto& v : f) v.resize(kNodes + 24);
    for (int i = 0; i < kNodes + 24; ++i) {
      for (int k : {kFlux, kCE, kCN, kCW, kCS, kT, kR, kALEF}) f[k][i] = u(rng);
      f[kCO][i] = 4.0 + u(rng);
      f[kMask][i] = std::bit_cast<double>(i % 50 == 0 ? std::uint64_t{0} : ~std::uint64_t{0});
    }
  }
  const double* at(int k) const { return f[k].data(); }
  double* out(int k) { return f[k].data(); }
};

template <int W, Formula F>
[[gnu::always_inline]] inline double formula_pass(Operands& o) {
  using V = typename fast::Vec<W>::D;
  using VI = typename fast::Vec<W>::I;
  const VI magnitude_bits = ~(VI{} + INT64_MIN);
  const double OMEGA = kOmega, OMEGA1 = 1.0 - kOmega;
  const double* const flux = o.at(Operands::kFlux);
  const double* const fCE = o.at(Operands::kCE);
  const double* const fCN = o.at(Operands::kCN);
  const double* const fCW = o.at(Operands::kCW);
  const double* const fCS = o.at(Operands::kCS);
  const double* const fCO = o.at(Operands::kCO);
  const double* const fT = o.at(Operands::kT);
  const double* const fR = o.at(Operands::kR);
  const double* const fALEF = o.at(Operands::kALEF);
  const double* const fMask = o.at(Operands::kMask);
  double* const out = o.out(Operands::kOut);
  double* const change = o.out(Operands::kChange);
  V acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
  for (int pass = 0; pass < kPasses; ++pass) {
    // Two vectors behind and one ahead of the node, rotated through registers.
    V f2, f1, f0, ce1, cn2, cn1;
    fast::load(f2, flux);
    fast::load(f1, flux + W);
    fast::load(f0, flux + 2 * W);
    fast::load(cn2, fCN);
    fast::load(ce1, fCE + W);
    fast::load(cn1, fCN + W);
    auto node = [&](const int i, V& a) __attribute__((always_inline)) {
      V fn, ce0, cn0, CO, T;
      fast::load(fn, flux + i + W);
      fast::load(ce0, fCE + i);
      fast::load(cn0, fCN + i);
      fast::load(CO, fCO + i);
      fast::load(T, fT + i);
      // The neighbours are other loaded vectors: which one plays which part
      // costs the same.
      const V c = f0, e = fn, n = f1, w = f2, s = f1;
      if constexpr (F == Formula::kJacobi) {
        const V phi = kernel::jacobi(ce0, cn0, ce1, cn2, CO, T, e, n, w, s);
        const V d = phi - c;
        fast::store(out + i, phi);
        fast::store(change + i, d);
        fast::raise_lanes<V, VI>(a, d);
      } else if constexpr (F == Formula::kGaussSeidel || F == Formula::kSor) {
        V phi = kernel::gauss_seidel(ce0, cn0, ce1, cn2, CO, T, e, n, w, s);
        if constexpr (F == Formula::kSor) phi = kernel::relax(phi, c, OMEGA);
        fast::raise_lanes<V, VI>(a, phi - c);
        fast::store(out + i, phi);
      } else {
        V CW, CS, R, ALEF;
        VI keep;
        fast::load(CW, fCW + i);
        fast::load(CS, fCS + i);
        fast::load(R, fR + i);
        fast::load(ALEF, fALEF + i);
        fast::load(keep, fMask + i);
        const V D = kernel::line_rhs(ce0, cn0, CW, CS, CO, T, e, n, w, s, c, OMEGA, OMEGA1);
        // The predecessor's BET and the successor's value: loaded vectors.
        const V bet = kernel::tdma_bet(0.0 - CW, D, f1, R);
        const V x = kernel::tdma_back(bet, ALEF, fn);
        fast::store(out + i, (V)(((VI)x & keep) | ((VI)c & ~keep)));
        const V m = (V)((VI)(x - c) & keep & magnitude_bits);
        a = m > a ? m : a;
      }
      f2 = f1;
      f1 = f0;
      f0 = fn;
      ce1 = ce0;
      cn2 = cn1;
      cn1 = cn0;
    };
    for (int i = 2 * W; i < kNodes + 2 * W; i += 4 * W) {
      node(i, acc0);
      node(i + W, acc1);
      node(i + 2 * W, acc2);
      node(i + 3 * W, acc3);
    }
    // The next pass loads its operands again.
    asm volatile("" ::: "memory");
  }
  const V a01 = acc0 > acc1 ? acc0 : acc1, a23 = acc2 > acc3 ? acc2 : acc3;
  return fast::fold_errmax(0.0, a01 > a23 ? a01 : a23);
}

using Pass = double (*)(Operands&);

template <Formula F>
struct Passes {
  static double two(Operands& o) { return formula_pass<2, F>(o); }
#if CORE2D_AVX
  CORE2D_TARGET_AVX static double four(Operands& o) { return formula_pass<4, F>(o); }
  CORE2D_TARGET_AVX512 static double eight(Operands& o) { return formula_pass<8, F>(o); }
#endif
};

void BM_formula(benchmark::State& st, Pass pass) {
  Operands o;
  for (auto _ : st) {
    benchmark::DoNotOptimize(pass(o));
    benchmark::ClobberMemory();
  }
  st.counters["unit"] = benchmark::Counter(static_cast<double>(kNodes) * kPasses,
                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <Formula F>
void register_formula(const char* method) {
  const std::string name = std::string("limit/arithmetic ") + method;
  benchmark::RegisterBenchmark((name + " 2 lanes").c_str(), BM_formula, Passes<F>::two);
#if CORE2D_AVX
  if (processor_has_avx()) benchmark::RegisterBenchmark((name + " 4 lanes").c_str(), BM_formula, Passes<F>::four);
  if (processor_has_avx512f())
    benchmark::RegisterBenchmark((name + " 8 lanes").c_str(), BM_formula, Passes<F>::eight);
#endif
}

const bool registered = [] {
  register_formula<Formula::kJacobi>("JACOBI");
  register_formula<Formula::kGaussSeidel>("GSEID");
  register_formula<Formula::kSor>("SOR");
  register_formula<Formula::kLine>("LOR");
  return true;
}();

}  // namespace
}  // namespace core2d
