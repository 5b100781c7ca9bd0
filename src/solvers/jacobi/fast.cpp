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

// Point Jacobi's fast sweeps (fast_sweeps.hpp says what they keep of the
// plain sweep).
namespace core2d::fast {

namespace {

// ---------------------------------------------------------------- JACOBI

// Row J of a sweep: the new flux of the row into `to` from the old flux in
// `from`, and the change of every node into `dout`; the vector lanes raise
// `acc`, the nodes of the tail ERRMAX.
// A node's west and east neighbours are the row's own old values one lane
// over: each vector of the row is loaded once and kept for the next step,
// and the neighbours are formed by moving lanes, not loaded again.
// With one coupling per face (ws.one_coupling) a node's CW is the CE of its
// west neighbour, formed the same way from the CE just loaded, and its CS the
// CN of its south neighbour, read from the row below: two arrays fewer stream
// through the cache.  Column 1 and row 1 keep their own CW and CS (the
// couplings to the ring).
template <int W, bool OneCoupling>
[[gnu::always_inline]] inline void jacobi_row(const Storage& s, const Workspace& ws, int J, const NodeArray& from,
                                              NodeArray& to, NodeArray& dout, typename Vec<W>::D& acc,
                                              double& ERRMAX) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  const int N = mesh_side(s);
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
  if (W <= N) {
    V c, w, CW, CE;
    load(c, oc + 1);
    load(w, oc);
    load(CW, cw + 1);
    load(CE, ce + 1);
    for (;;) {
      // The next vector of the row, whose first lane is the east neighbour
      // of this one's last (at most column N+1; the lanes beyond lie within
      // the array, in the row above, and serve nothing).
      V next, n, so, CN, CS, CO, T;
      load(next, oc + I + W);
      load(n, on + I);
      load(so, os + I);
      load(CN, cn + I);
      if (!OneCoupling) load(CW, cw + I);
      load(CS, cs + I);
      load(CO, co + I);
      load(T, t + I);
      const V e = lanes_from<1>(c, next);
      const V phi = kernel::jacobi(CE, CN, CW, CS, CO, T, e, n, w, so);
      const V d = phi - c;
      store(p + I, phi);
      store(dd + I, d);
      raise_lanes<V, VI>(acc, d);
      I += W;
      if (I + W - 1 > N) break;
      w = lanes_from<W - 1>(c, next);
      c = next;
      V CEnext;
      load(CEnext, ce + I);
      if (OneCoupling) CW = lanes_from<W - 1>(CE, CEnext);
      CE = CEnext;
    }
  }
  for (; I <= N; ++I) {
    p[I] = kernel::jacobi(ce[I], cn[I], cw[I], cs[I], co[I], t[I], oc[I + 1], on[I], oc[I - 1], os[I]);
    dd[I] = p[I] - oc[I];
    raise_errmax(ERRMAX, dd[I]);
  }
}

// One sweep, PHI from OLDPHI, where the two arrays differ on the ring: each
// row of OLDPHI takes the new values once it has been read for the last time,
// as the plain loop's copy pass leaves it.
template <int W, bool OneCoupling>
[[gnu::always_inline]] inline double jacobi_copying(Storage& s, const Workspace& ws, NodeArray& dout) {
  using V = typename Vec<W>::D;
  const int N = mesh_side(s);
  const auto bytes = sizeof(double) * static_cast<unsigned>(N);
  V acc = {};
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    jacobi_row<W, OneCoupling>(s, ws, J, s.OLDPHI, s.PHI, dout, acc, ERRMAX);
    // Row J-1 of OLDPHI has been read for the last time (as the south
    // neighbour of row J): it takes this sweep's values now.
    if (J > 1) std::memcpy(s.OLDPHI[J - 1] + 1, s.PHI[J - 1] + 1, bytes);
  }
  if (N >= 1) std::memcpy(s.OLDPHI[N] + 1, s.PHI[N] + 1, bytes);
  return fold_errmax(ERRMAX, acc);
}

// Two sweeps in one pass over the rows, where PHI and OLDPHI hold the same
// ring: the first reads `a` and writes `b`, the second reads `b` and writes
// `a`, each with its own changes (`d1`, `d2`) and ERRMAX (`first`,
// `second`).  At step J the first sweep computes row J from rows J-1..J+1 of
// `a`; then the second computes row J-1 from rows J-2..J of `b`, all of them
// the first sweep's by then, and writes row J-1 of `a`, which the first sweep
// no longer reads (its rows to come read rows J and up).  The coefficients,
// the source term and the flux of row J-1 are then still in the first-level
// cache from the step before: they stream through the second-level cache once
// for both sweeps.
template <int W, bool OneCoupling>
[[gnu::always_inline]] inline void jacobi_two(const Storage& s, const Workspace& ws, NodeArray& a, NodeArray& b,
                                              NodeArray& d1, NodeArray& d2, double& first, double& second) {
  using V = typename Vec<W>::D;
  const int N = mesh_side(s);
  V acc1 = {}, acc2 = {};
  double ERRMAX1 = 0.0, ERRMAX2 = 0.0;
  if (N >= 1) jacobi_row<W, OneCoupling>(s, ws, 1, a, b, d1, acc1, ERRMAX1);
  for (int J = 2; J <= N; ++J) {
    jacobi_row<W, OneCoupling>(s, ws, J, a, b, d1, acc1, ERRMAX1);
    jacobi_row<W, OneCoupling>(s, ws, J - 1, b, a, d2, acc2, ERRMAX2);
  }
  if (N >= 1) jacobi_row<W, OneCoupling>(s, ws, N, b, a, d2, acc2, ERRMAX2);
  first = fold_errmax(ERRMAX1, acc1);
  second = fold_errmax(ERRMAX2, acc2);
}

NodeArray& changes_of(Workspace& w, std::int32_t k) { return w.jacobi.DSQ[k % 3]; }

template <int W>
[[gnu::always_inline]] inline double jacobi_copying_at(Storage& s, Workspace& w, std::int32_t k) {
  NodeArray& d = changes_of(w, k);
  return w.one_coupling ? jacobi_copying<W, true>(s, w, d) : jacobi_copying<W, false>(s, w, d);
}

// Sweeps k and k+1 where they alternate: sweep k reads the array that holds
// sweep k-1 (w.jacobi.read_phi).  Returns sweep k's ERRMAX and keeps sweep
// k+1's in w.jacobi.ahead_errmax.
template <int W>
[[gnu::always_inline]] inline double jacobi_two_at(Storage& s, Workspace& w, std::int32_t k) {
  NodeArray& a = w.jacobi.read_phi ? s.PHI : s.OLDPHI;
  NodeArray& b = w.jacobi.read_phi ? s.OLDPHI : s.PHI;
  NodeArray& d1 = changes_of(w, k);
  NodeArray& d2 = changes_of(w, k + 1);
  double first = 0.0;
  if (w.one_coupling)
    jacobi_two<W, true>(s, w, a, b, d1, d2, first, w.jacobi.ahead_errmax);
  else
    jacobi_two<W, false>(s, w, a, b, d1, d2, first, w.jacobi.ahead_errmax);
  return first;
}

using JacobiSweeps = double (*)(Storage&, Workspace&, std::int32_t);
#if CORE2D_AVX
CORE2D_TARGET_AVX512 double jacobi_copying_8x(Storage& s, Workspace& w, std::int32_t k) {
  return jacobi_copying_at<8>(s, w, k);
}
CORE2D_TARGET_AVX double jacobi_copying_4(Storage& s, Workspace& w, std::int32_t k) {
  return jacobi_copying_at<4>(s, w, k);
}
CORE2D_TARGET_AVX512 double jacobi_two_8x(Storage& s, Workspace& w, std::int32_t k) { return jacobi_two_at<8>(s, w, k); }
CORE2D_TARGET_AVX double jacobi_two_4(Storage& s, Workspace& w, std::int32_t k) { return jacobi_two_at<4>(s, w, k); }
#endif
double jacobi_copying_8(Storage& s, Workspace& w, std::int32_t k) { return jacobi_copying_at<8>(s, w, k); }
double jacobi_copying_2(Storage& s, Workspace& w, std::int32_t k) { return jacobi_copying_at<2>(s, w, k); }
double jacobi_two_8(Storage& s, Workspace& w, std::int32_t k) { return jacobi_two_at<8>(s, w, k); }
double jacobi_two_2(Storage& s, Workspace& w, std::int32_t k) { return jacobi_two_at<2>(s, w, k); }
constexpr ByWidth<JacobiSweeps> kJacobiCopying{CORE2D_X86(jacobi_copying_8x), jacobi_copying_8,
                                               CORE2D_X86(jacobi_copying_4), jacobi_copying_2};
constexpr ByWidth<JacobiSweeps> kJacobiTwo{CORE2D_X86(jacobi_two_8x), jacobi_two_8, CORE2D_X86(jacobi_two_4),
                                           jacobi_two_2};

// The sweeps read only these ring values of the old flux: (0, J), (N+1, J),
// (I, 0) and (I, N+1) for I, J in 1..N.  Where PHI and OLDPHI agree on them
// bit for bit, either array can serve as the old flux.
bool same_ring(const Storage& s) {
  const int N = mesh_side(s);
  const auto bytes = sizeof(double) * static_cast<unsigned>(N);
  if (std::memcmp(s.PHI[0] + 1, s.OLDPHI[0] + 1, bytes) != 0) return false;
  if (std::memcmp(s.PHI[N + 1] + 1, s.OLDPHI[N + 1] + 1, bytes) != 0) return false;
  for (int J = 1; J <= N; ++J)
    if (std::memcmp(&s.PHI[J][0], &s.OLDPHI[J][0], sizeof(double)) != 0 ||
        std::memcmp(&s.PHI[J][N + 1], &s.OLDPHI[J][N + 1], sizeof(double)) != 0)
      return false;
  return true;
}

}  // namespace

double jacobi_sweep(Storage& s, Workspace& w, std::int32_t k) {
  if (k == 1) {
    w.jacobi.alternate = same_ring(s);
    w.jacobi.read_phi = false;
    w.jacobi.ahead = 0;
  }
  if (!w.jacobi.alternate) return kJacobiCopying.pick(w.lanes, w.avx512)(s, w, k);
  double ERRMAX = 0.0;
  if (w.jacobi.ahead == k) {
    w.jacobi.ahead = 0;
    ERRMAX = w.jacobi.ahead_errmax;
  } else {
    // Sweeps k and k+1 together; k+1 is held back until it is asked for.
    ERRMAX = kJacobiTwo.pick(w.lanes, w.avx512)(s, w, k);
    w.jacobi.ahead = k + 1;
  }
  // The next sweep reads what this one wrote.
  w.jacobi.read_phi = !w.jacobi.read_phi;
  return ERRMAX;
}

const NodeArray& jacobi_changes(const Workspace& w, std::int32_t k) { return w.jacobi.DSQ[k % 3]; }

void jacobi_finish(Storage& s, Workspace& w) {
  if (!w.jacobi.alternate) return;
  const int N = mesh_side(s);
  const auto bytes = sizeof(double) * static_cast<unsigned>(N);
  // The newest sweep returned wrote the array the next one would read; a
  // sweep done ahead, in the other array, is dropped.
  const NodeArray& from = w.jacobi.read_phi ? s.PHI : s.OLDPHI;
  NodeArray& to = w.jacobi.read_phi ? s.OLDPHI : s.PHI;
  for (int J = 1; J <= N; ++J) std::memcpy(to[J] + 1, from[J] + 1, bytes);
  w.jacobi.ahead = 0;
}

double sum_of_squares(const NodeArray& d, int N) {
  double SUMSQ = 0.0;
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) SUMSQ = SUMSQ + d[J][I] * d[J][I];
  return SUMSQ;
}

}  // namespace core2d::fast
