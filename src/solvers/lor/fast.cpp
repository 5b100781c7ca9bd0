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

// Line over-relaxation row by row, the fast sweep of the meshes too small for
// the pipeline (fast_sweeps.hpp, lor/pipeline.hpp).
namespace core2d::fast {

namespace {

// ------------------------------------------------------------------- LOR

template <int W>
[[gnu::always_inline]] inline double lor_kernel(Storage& s, const Workspace& ws) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  const int N = mesh_side(s);
  const double OMEGA = s.OMEGA;
  const double OMEGA1 = 1.0 - OMEGA;
  V acc = {};
  double ERRMAX = 0.0;
  double* D = s.D;
  double* BET = s.BET;
  double* Vl = s.V;
  for (int J = 1; J <= N; ++J) {
    const double* pc = s.PHI[J];
    const double* pn = s.PHI[J + 1];
    const double* ps = s.PHI[J - 1];
    const double* ce = s.CE[J];
    const double* cn = s.CN[J];
    const double* cw = s.CW[J];
    const double* cs = s.CS[J];
    const double* co = s.CO[J];
    const double* t = ws.T[J];
    // The relaxed right-hand side of the row.
    int I = 1;
    for (; I + W - 1 <= N; I += W) {
      V e, n, w, so, c, CE, CN, CW, CS, CO, T;
      load(e, pc + I + 1);
      load(n, pn + I);
      load(w, pc + I - 1);
      load(so, ps + I);
      load(c, pc + I);
      load(CE, ce + I);
      load(CN, cn + I);
      load(CW, cw + I);
      load(CS, cs + I);
      load(CO, co + I);
      load(T, t + I);
      store(D + I, kernel::line_rhs(CE, CN, CW, CS, CO, T, e, n, w, so, c, OMEGA, OMEGA1));
    }
    for (; I <= N; ++I)
      D[I] = kernel::line_rhs(ce[I], cn[I], cw[I], cs[I], co[I], t[I], pc[I + 1], pn[I], pc[I - 1], ps[I], pc[I],
                              OMEGA, OMEGA1);
    // The tridiagonal solve with the row's reciprocal pivots R and ALEF.
    const double* R = ws.lor.LR[J];
    const double* ALEF = ws.lor.LALEF[J];
    BET[1] = D[1] * R[1];
    for (int i = 2; i <= N; ++i) BET[i] = kernel::tdma_bet(0.0 - cw[i], D[i], BET[i - 1], R[i]);
    Vl[N] = BET[N];
    for (int i = N - 1; i >= 1; --i) Vl[i] = kernel::tdma_back(BET[i], ALEF[i], Vl[i + 1]);
    // Store the row.
    double* p = s.PHI[J];
    double* o = s.OLDPHI[J];
    I = 1;
    for (; I + W - 1 <= N; I += W) {
      V old, nu;
      load(old, p + I);
      load(nu, Vl + I);
      store(o + I, old);
      store(p + I, nu);
      raise_lanes<V, VI>(acc, nu - old);
    }
    for (; I <= N; ++I) {
      o[I] = p[I];
      p[I] = Vl[I];
      raise_errmax(ERRMAX, p[I] - o[I]);
    }
  }
  if (N >= 1) {
    // The last row's line system, as the row-by-row sweep leaves it.
    for (int I = 1; I <= N; ++I) {
      s.A[I] = 0.0 - s.CW[N][I];
      s.B[I] = s.CO[N][I];
      s.C[I] = 0.0 - s.CE[N][I];
      s.ALEF[I] = ws.lor.LALEF[N][I];
    }
  }
  return fold_errmax(ERRMAX, acc);
}

#if CORE2D_AVX
CORE2D_TARGET_AVX512 double lor_8x(Storage& s, const Workspace& w) { return lor_kernel<8>(s, w); }
CORE2D_TARGET_AVX double lor_4(Storage& s, const Workspace& w) { return lor_kernel<4>(s, w); }
#endif
double lor_8(Storage& s, const Workspace& w) { return lor_kernel<8>(s, w); }
double lor_2(Storage& s, const Workspace& w) { return lor_kernel<2>(s, w); }
constexpr ByWidth<double (*)(Storage&, const Workspace&)> kLor{CORE2D_X86(lor_8x), lor_8, CORE2D_X86(lor_4),
                                                                lor_2};

}  // namespace

void prepare_lines(const Storage& s, Workspace& w) {
  // The forward elimination of TDMA without its right-hand side, for every
  // row: A = 0 - CW, B = CO, C = 0 - CE.  The rows are independent; taking
  // them in the inner loop lets their pivot chains overlap.
  const int N = mesh_side(s);
  for (int J = 1; J <= N; ++J) {
    w.lor.LR[J][1] = 1.0 / s.CO[J][1];
    w.lor.LALEF[J][1] = kernel::tdma_alef(0.0 - s.CE[J][1], w.lor.LR[J][1]);
  }
  for (int i = 2; i <= N; ++i) {
    for (int J = 1; J <= N; ++J) {
      w.lor.LR[J][i] = 1.0 / kernel::tdma_pivot(0.0 - s.CW[J][i], s.CO[J][i], w.lor.LALEF[J][i - 1]);
      w.lor.LALEF[J][i] = kernel::tdma_alef(0.0 - s.CE[J][i], w.lor.LR[J][i]);
    }
  }
}

double lor_sweep(Storage& s, Workspace& w) { return kLor.pick(w.lanes, w.avx512)(s, w); }

}  // namespace core2d::fast
