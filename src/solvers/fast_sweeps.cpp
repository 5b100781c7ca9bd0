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
  const int N = s.NMESH;
  const auto bytes = sizeof(double) * static_cast<unsigned>(N > 0 ? N - 1 : 0);
  for (int J = 1; J <= N; ++J) {
    if (std::memcmp(s.CW[J] + 2, s.CE[J] + 1, bytes) != 0) return false;
    if (J > 1 && std::memcmp(s.CS[J] + 1, s.CN[J - 1] + 1, bytes + sizeof(double)) != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------- JACOBI

// With one coupling per face (ws.one_coupling) a node's CW is the CE of its
// west neighbour, read again from the row just loaded, and its CS the CN of
// its south neighbour, read again from the row below: two arrays fewer stream
// through the cache.  Column 1 and row 1 keep their own CW and CS (the
// couplings to the ring).
// The new flux is written to `to` from the old flux in `from`.  With Copy
// (from = OLDPHI, to = PHI) each row of OLDPHI takes the new values once it
// has been read for the last time, as the plain loop's copy pass leaves it;
// without, the two arrays trade places from one sweep to the next and the
// copy waits for jacobi_finish: 16 bytes a node fewer stream through the
// cache every sweep.
template <int W, bool OneCoupling, bool Copy>
[[gnu::always_inline]] inline double jacobi_kernel(Storage& s, Workspace& ws, NodeArray& dout, const NodeArray& from,
                                                   NodeArray& to) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  const int N = s.NMESH;
  V acc = {};
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    const double* oc = from[J];
    const double* on = from[J + 1];
    const double* os = from[J - 1];
    const double* ce = s.CE[J];
    const double* cn = s.CN[J];
    const double* cw = s.CW[J];
    const double* cs = OneCoupling && J > 1 ? s.CN[J - 1] : s.CS[J];
    const double* co = s.CO[J];
    const double* t = ws.T[J];
    double* p = to[J];
    double* dd = dout[J];
    int I = 1;
    for (; I + W - 1 <= N; I += W) {
      V e, n, w, so, c, CE, CN, CW, CS, CO, T;
      load(e, oc + I + 1);
      load(n, on + I);
      load(w, oc + I - 1);
      load(so, os + I);
      load(c, oc + I);
      load(CE, ce + I);
      load(CN, cn + I);
      load(CW, OneCoupling && I > 1 ? ce + I - 1 : cw + I);
      load(CS, cs + I);
      load(CO, co + I);
      load(T, t + I);
      const V phi = kernel::jacobi(CE, CN, CW, CS, CO, T, e, n, w, so);
      const V d = phi - c;
      store(p + I, phi);
      store(dd + I, d);
      raise_lanes<V, VI>(acc, d);
    }
    for (; I <= N; ++I) {
      p[I] = kernel::jacobi(ce[I], cn[I], cw[I], cs[I], co[I], t[I], oc[I + 1], on[I], oc[I - 1], os[I]);
      dd[I] = p[I] - oc[I];
      raise_errmax(ERRMAX, dd[I]);
    }
    // Row J-1 of OLDPHI has been read for the last time (as the south
    // neighbour of row J): it takes this sweep's values now.
    if (Copy && J > 1) std::memcpy(s.OLDPHI[J - 1] + 1, s.PHI[J - 1] + 1, sizeof(double) * static_cast<unsigned>(N));
  }
  if (Copy && N >= 1) std::memcpy(s.OLDPHI[N] + 1, s.PHI[N] + 1, sizeof(double) * static_cast<unsigned>(N));
  return fold_errmax(ERRMAX, acc);
}

template <int W, bool OneCoupling>
[[gnu::always_inline]] inline double jacobi_kernel(Storage& s, Workspace& ws, NodeArray& d) {
  if (!ws.jacobi_alternate) return jacobi_kernel<W, OneCoupling, true>(s, ws, d, s.OLDPHI, s.PHI);
  return ws.jacobi_read_phi ? jacobi_kernel<W, OneCoupling, false>(s, ws, d, s.PHI, s.OLDPHI)
                            : jacobi_kernel<W, OneCoupling, false>(s, ws, d, s.OLDPHI, s.PHI);
}

template <int W>
[[gnu::always_inline]] inline double jacobi_at(Storage& s, Workspace& w, NodeArray& d) {
  return w.one_coupling ? jacobi_kernel<W, true>(s, w, d) : jacobi_kernel<W, false>(s, w, d);
}

#if CORE2D_AVX
CORE2D_TARGET_AVX512 double jacobi_8x(Storage& s, Workspace& w, NodeArray& d) { return jacobi_at<8>(s, w, d); }
CORE2D_TARGET_AVX double jacobi_4(Storage& s, Workspace& w, NodeArray& d) { return jacobi_at<4>(s, w, d); }
#endif
double jacobi_8(Storage& s, Workspace& w, NodeArray& d) { return jacobi_at<8>(s, w, d); }
double jacobi_2(Storage& s, Workspace& w, NodeArray& d) { return jacobi_at<2>(s, w, d); }
constexpr ByWidth<double (*)(Storage&, Workspace&, NodeArray&)> kJacobi{CORE2D_X86(jacobi_8x), jacobi_8,
                                                                        CORE2D_X86(jacobi_4), jacobi_2};

// ------------------------------------------------------------------- LOR

template <int W>
[[gnu::always_inline]] inline double lor_kernel(Storage& s, const Workspace& ws) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  const int N = s.NMESH;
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
    const double* R = ws.LR[J];
    const double* ALEF = ws.LALEF[J];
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
      s.ALEF[I] = ws.LALEF[N][I];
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

void prepare_source(const Storage& s, Workspace& w, double DELTA2) {
  w.one_coupling = one_coupling_per_face(s);
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) w.T[J][I] = kernel::source_term(DELTA2, s.SOURCE[J][I], KEFF);
}

// The sweeps read only these ring values of the old flux: (0, J), (N+1, J),
// (I, 0) and (I, N+1) for I, J in 1..N.  Where PHI and OLDPHI agree on them
// bit for bit, either array can serve as the old flux.
bool same_ring(const Storage& s) {
  const int N = s.NMESH;
  const auto bytes = sizeof(double) * static_cast<unsigned>(N);
  if (std::memcmp(s.PHI[0] + 1, s.OLDPHI[0] + 1, bytes) != 0) return false;
  if (std::memcmp(s.PHI[N + 1] + 1, s.OLDPHI[N + 1] + 1, bytes) != 0) return false;
  for (int J = 1; J <= N; ++J)
    if (std::memcmp(&s.PHI[J][0], &s.OLDPHI[J][0], sizeof(double)) != 0 ||
        std::memcmp(&s.PHI[J][N + 1], &s.OLDPHI[J][N + 1], sizeof(double)) != 0)
      return false;
  return true;
}

double jacobi_sweep(Storage& s, Workspace& w, NodeArray& d, std::int32_t k) {
  if (k == 1) {
    w.jacobi_alternate = same_ring(s);
    w.jacobi_read_phi = false;
  }
  const double ERRMAX = kJacobi.pick(w.lanes, w.avx512)(s, w, d);
  // The next sweep reads what this one wrote.
  if (w.jacobi_alternate) w.jacobi_read_phi = !w.jacobi_read_phi;
  return ERRMAX;
}

void jacobi_finish(Storage& s, const Workspace& w) {
  if (!w.jacobi_alternate) return;
  const int N = s.NMESH;
  const auto bytes = sizeof(double) * static_cast<unsigned>(N);
  // The last sweep wrote the array the next one would read.
  const NodeArray& from = w.jacobi_read_phi ? s.PHI : s.OLDPHI;
  NodeArray& to = w.jacobi_read_phi ? s.OLDPHI : s.PHI;
  for (int J = 1; J <= N; ++J) std::memcpy(to[J] + 1, from[J] + 1, bytes);
}

double sum_of_squares(const NodeArray& d, int N) {
  double SUMSQ = 0.0;
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) SUMSQ = SUMSQ + d[J][I] * d[J][I];
  return SUMSQ;
}

void prepare_lines(const Storage& s, Workspace& w) {
  // The forward elimination of TDMA without its right-hand side, for every
  // row: A = 0 - CW, B = CO, C = 0 - CE.  The rows are independent; taking
  // them in the inner loop lets their pivot chains overlap.
  const int N = s.NMESH;
  for (int J = 1; J <= N; ++J) {
    w.LR[J][1] = 1.0 / s.CO[J][1];
    w.LALEF[J][1] = kernel::tdma_alef(0.0 - s.CE[J][1], w.LR[J][1]);
  }
  for (int i = 2; i <= N; ++i) {
    for (int J = 1; J <= N; ++J) {
      w.LR[J][i] = 1.0 / kernel::tdma_pivot(0.0 - s.CW[J][i], s.CO[J][i], w.LALEF[J][i - 1]);
      w.LALEF[J][i] = kernel::tdma_alef(0.0 - s.CE[J][i], w.LR[J][i]);
    }
  }
}

double lor_sweep(Storage& s, Workspace& w) { return kLor.pick(w.lanes, w.avx512)(s, w); }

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
