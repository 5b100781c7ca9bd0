// Vectors of doubles for the fast sweeps, as the compiler's vector extension:
// every operation is the IEEE operation of each lane, rounded on its own,
// exactly as the scalar one (no contraction: the build has -ffp-contract=off).
// Two lanes are plain SSE2 on x86-64 and whatever the target has elsewhere
// (the compiler splits them into scalar operations on a target without
// vectors); four lanes are used only on x86-64, inside functions compiled for
// AVX (CORE2D_TARGET_AVX) and called when the workspace says the processor
// has it.  Eight lanes are compiled twice: for AVX-512F on x86-64
// (CORE2D_TARGET_AVX512, one register a vector), and for the default target,
// where the compiler splits each vector into the registers it has, so that
// the same eight-lane code also runs (and is tested) on any processor.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

namespace core2d::fast {

typedef double v2d __attribute__((vector_size(16)));
typedef std::int64_t v2i __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef std::int64_t v4i __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));
typedef std::int64_t v8i __attribute__((vector_size(64)));

// The vector of W doubles (D) and of W 64-bit integers of the same size (I).
template <int W>
struct Vec;
template <>
struct Vec<2> {
  using D = v2d;
  using I = v2i;
};
template <>
struct Vec<4> {
  using D = v4d;
  using I = v4i;
};
template <>
struct Vec<8> {
  using D = v8d;
  using I = v8i;
};

template <class V>
[[gnu::always_inline]] inline void load(V& x, const void* p) {
  std::memcpy(&x, p, sizeof x);
}
template <class V>
[[gnu::always_inline]] inline void store(void* p, const V& x) {
  std::memcpy(p, &x, sizeof x);
}

// The vector with `x` in every lane, bit for bit (V{} + x would turn a
// negative zero into +0).
template <class V>
[[gnu::always_inline]] inline V splat(double x) {
  // Brace initialisation of every lane: a value copied, no arithmetic.
  return [x]<std::size_t... L>(std::index_sequence<L...>) { return V{(static_cast<void>(L), x)...}; }(
      std::make_index_sequence<sizeof(V) / sizeof(double)>{});
}

// Lanes K..K+W-1 of the 2W lanes of `lo` followed by `hi`: K = 1 moves
// every lane one down (the east neighbours of `lo`), K = W-1 one up (the west
// neighbours of `hi`).  Values are moved, not computed.
template <int K, class V>
[[gnu::always_inline]] inline V lanes_from(const V& lo, const V& hi) {
  return [&]<std::size_t... L>(std::index_sequence<L...>) {
    return __builtin_shufflevector(lo, hi, (K + static_cast<int>(L))...);
  }(std::make_index_sequence<sizeof(V) / sizeof(double)>{});
}

// acc = max(acc, |d|) lane by lane, in the form "raised when strictly
// greater": a not-a-number |d| leaves acc as it is.
template <class V, class VI>
[[gnu::always_inline]] inline void raise_lanes(V& acc, const V& d) {
  const VI magnitude_bits = ~(VI{} + INT64_MIN);
  const V a = (V)((VI)d & magnitude_bits);
  acc = a > acc ? a : acc;
}

// ERRMAX raised by every lane of acc, in the same "strictly greater" form.
template <class V>
[[gnu::always_inline]] inline double fold_errmax(double ERRMAX, const V& acc) {
  for (unsigned l = 0; l < sizeof(V) / sizeof(double); ++l)
    if (acc[l] > ERRMAX) ERRMAX = acc[l];
  return ERRMAX;
}

// One sweep compiled at every width: `eight` (generic vectors) and `two`
// exist on every target, `eight_avx512` and `four` only on x86-64 (nullptr
// elsewhere; CORE2D_X86 names them).  `pick` gives the one the workspace's
// width asks for.
template <class F>
struct ByWidth {
  F eight_avx512, eight, four, two;
  F pick(int lanes, bool avx512) const {
    if (lanes == 8) return avx512 && eight_avx512 ? eight_avx512 : eight;
    if (lanes == 4 && four) return four;
    return two;
  }
};

}  // namespace core2d::fast

#if defined(__x86_64__)
#define CORE2D_AVX 1
#define CORE2D_TARGET_AVX [[gnu::target("avx")]]
#define CORE2D_TARGET_AVX512 [[gnu::target("avx512f")]]
#define CORE2D_X86(f) f
#else
#define CORE2D_AVX 0
#define CORE2D_X86(f) nullptr
#endif
