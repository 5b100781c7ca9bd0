// Four- and eight-lane vectors are passed to and returned from the node
// formulas of kernels.hpp and the helpers below, which are all always inlined
// into the sweep of one width: no call ever passes one, so the compilers'
// note that such a call would change the calling convention without AVX or
// AVX-512 does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solvers/fast_sweeps.hpp"

#include <cstdint>
#include <cstring>

#include "solvers/inner_frame.hpp"
#include "solvers/kernels.hpp"
#include "solvers/vectors.hpp"

namespace core2d::fast {

namespace {

// True when each coupling is held once for both directions, bit for bit:
// CW(I,J) = CE(I-1,J) and CS(I,J) = CN(I,J-1) on the interior, as the
// coefficient assembly makes them.
bool one_coupling_per_face(const Storage& s) {
  const int N = mesh_side(s);
  const auto bytes = sizeof(double) * static_cast<unsigned>(N > 0 ? N - 1 : 0);
  for (int J = 1; J <= N; ++J) {
    if (std::memcmp(s.CW[J] + 2, s.CE[J] + 1, bytes) != 0) return false;
    if (J > 1 && std::memcmp(s.CS[J] + 1, s.CN[J - 1] + 1, bytes + sizeof(double)) != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------- source

// The source term of every interior node, w.T = (DELTA2*SOURCE)/KEFF, W nodes
// of a row at a time: a division per node and call, which the point methods'
// calls of a few sweeps each would otherwise feel.
template <int W>
[[gnu::always_inline]] inline void source_terms(const Storage& s, Workspace& w, double DELTA2) {
  using V = typename Vec<W>::D;
  const int N = mesh_side(s);
  const double KEFF = s.KEFF;
  for (int J = 1; J <= N; ++J) {
    int I = 1;
    for (; I + W - 1 <= N; I += W) {
      V SOURCE;
      load(SOURCE, &s.SOURCE[J][I]);
      store(&w.T[J][I], kernel::source_term(DELTA2, SOURCE, KEFF));
    }
    for (; I <= N; ++I) w.T[J][I] = kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF);
  }
}

using SourceTerms = void (*)(const Storage&, Workspace&, double);
#if CORE2D_AVX
CORE2D_TARGET_AVX512 void source_8x(const Storage& s, Workspace& w, double DELTA2) { source_terms<8>(s, w, DELTA2); }
CORE2D_TARGET_AVX void source_4(const Storage& s, Workspace& w, double DELTA2) { source_terms<4>(s, w, DELTA2); }
#endif
void source_8(const Storage& s, Workspace& w, double DELTA2) { source_terms<8>(s, w, DELTA2); }
void source_2(const Storage& s, Workspace& w, double DELTA2) { source_terms<2>(s, w, DELTA2); }
constexpr ByWidth<SourceTerms> kSourceTerms{CORE2D_X86(source_8x), source_8, CORE2D_X86(source_4), source_2};

}  // namespace

void prepare_source(const Storage& s, Workspace& w, double DELTA2) {
  if (!w.held(w.coupling_in)) {
    w.one_coupling = one_coupling_per_face(s);
    w.coupling_in = w.hold;
  }
  kSourceTerms.pick(w.lanes, w.avx512)(s, w, DELTA2);
}

}  // namespace core2d::fast

namespace core2d {

bool processor_has_avx() {
#if CORE2D_AVX
  __builtin_cpu_init();  // also right when a workspace is made before main
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

bool processor_has_avx512f() {
#if CORE2D_AVX
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
#else
  return false;
#endif
}

int processor_lanes() { return processor_has_avx512f() ? 8 : processor_has_avx() ? 4 : 2; }

}  // namespace core2d
