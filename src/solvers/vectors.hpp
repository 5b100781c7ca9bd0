// Vectors of doubles for the fast sweeps, as the compiler's vector extension:
// every operation is the IEEE operation of each lane, rounded on its own,
// exactly as the scalar one (no contraction: the build has -ffp-contract=off).
// Two lanes are plain SSE2 on x86-64 and whatever the target has elsewhere
// (the compiler splits them into scalar operations on a target without
// vectors); four lanes are used only on x86-64, inside functions compiled for
// AVX (CORE2D_TARGET_AVX) and called when the workspace says the processor
// has it.
#pragma once

#include <cstdint>
#include <cstring>

namespace core2d::fast {

typedef double v2d __attribute__((vector_size(16)));
typedef std::int64_t v2i __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef std::int64_t v4i __attribute__((vector_size(32)));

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

template <class V>
[[gnu::always_inline]] inline void load(V& x, const void* p) {
  std::memcpy(&x, p, sizeof x);
}
template <class V>
[[gnu::always_inline]] inline void store(void* p, const V& x) {
  std::memcpy(p, &x, sizeof x);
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

}  // namespace core2d::fast

#if defined(__x86_64__)
#define CORE2D_AVX 1
#define CORE2D_TARGET_AVX [[gnu::target("avx")]]
#else
#define CORE2D_AVX 0
#endif
