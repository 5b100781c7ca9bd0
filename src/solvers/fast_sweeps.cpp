// Four- and eight-lane vectors are passed to and returned from the node
// formulas of kernels.hpp and the helpers below, which are all always inlined
// into the sweep of one width: no call ever passes one, so the compilers'
// note that such a call would change the calling convention without AVX or
// AVX-512 does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solvers/fast_sweeps.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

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

// Lanes K..K+W-1 of the 2W lanes of `lo` followed by `hi`.
template <int K, class V>
[[gnu::always_inline]] inline V lanes_from(const V& lo, const V& hi) {
  return [&]<std::size_t... L>(std::index_sequence<L...>) {
    return __builtin_shufflevector(lo, hi, (K + static_cast<int>(L))...);
  }(std::make_index_sequence<sizeof(V) / sizeof(double)>{});
}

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
  const int N = s.NMESH;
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
  const int N = s.NMESH;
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
  const int N = s.NMESH;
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

NodeArray& changes_of(Workspace& w, std::int32_t k) { return w.DSQ[k % 3]; }

template <int W>
[[gnu::always_inline]] inline double jacobi_copying_at(Storage& s, Workspace& w, std::int32_t k) {
  NodeArray& d = changes_of(w, k);
  return w.one_coupling ? jacobi_copying<W, true>(s, w, d) : jacobi_copying<W, false>(s, w, d);
}

// Sweeps k and k+1 where they alternate: sweep k reads the array that holds
// sweep k-1 (w.jacobi_read_phi).  Returns sweep k's ERRMAX and keeps sweep
// k+1's in w.jacobi_ahead_errmax.
template <int W>
[[gnu::always_inline]] inline double jacobi_two_at(Storage& s, Workspace& w, std::int32_t k) {
  NodeArray& a = w.jacobi_read_phi ? s.PHI : s.OLDPHI;
  NodeArray& b = w.jacobi_read_phi ? s.OLDPHI : s.PHI;
  NodeArray& d1 = changes_of(w, k);
  NodeArray& d2 = changes_of(w, k + 1);
  double first = 0.0;
  if (w.one_coupling)
    jacobi_two<W, true>(s, w, a, b, d1, d2, first, w.jacobi_ahead_errmax);
  else
    jacobi_two<W, false>(s, w, a, b, d1, d2, first, w.jacobi_ahead_errmax);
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

// ---------------------------------------------------------- GSEID and SOR
//
// The rows go to K lanes: row j = m*K + L + 1 is lane L of group m.  A lane
// sweeps its rows one after the other, lane L one step behind lane L-1, and
// lane 0 starts a row when lane K-1 is K-1 steps into the row below.  At step
// t lane L is at node (c, j) with t = c + L + m*Q, Q = N + 2 (the positions
// c = 0 and N+1 of each row are the ring, passed over in two steps).  Then:
//   west (c-1, j)  was done by the same lane at step t-1;
//   south (c, j-1) was done by lane L-1 at step t-1 (by lane K-1 of group
//                  m-1, Q-K+1 steps earlier, when L = 0);
//   east (c+1, j)  and north (c, j+1) are done at step t+1 (north of lane K-1:
//                  lane 0 of group m+1, Q-K+1 steps later);
// exactly the values a node sees in the sweep J outer, I inner.  The nodes of
// one step are independent.
//
// The flux and the old flux live for the whole call in arrays indexed by step
// and lane, Z[t][L] holding the node that lane L meets at step t, so that one
// step reads whole vectors: the west values are Z[t-1], the east values
// Z[t+1], the south and north values the same shifted by one lane.  Row 0 (the
// ring) is lane K-1 of group -1; the ring row N+1 and the rows beyond N belong
// to the last groups.  A table per step (ws.WSTEP, made with the layout) has a
// bit for each lane that meets an interior node: the ring and the rows beyond
// N keep their values and add nothing to ERRMAX.  A vector of lanes with no
// interior lane (the start and end of the sweep, the rows beyond N of the
// last group) is not computed, one with only interior lanes is computed
// without a mask, and the others (about one in ten, where lanes pass the
// ring) with the mask of their bits.  The coefficients and the source term
// are laid out the same way, per call.
//
// K is a whole number of vectors at every width: 20 rows (ten vectors of two
// lanes or five of four; a 100-row mesh fills five groups exactly) for the
// two- and four-lane sweeps, 40 (five vectors of eight) for the eight-lane
// ones, where twice the independent nodes of a step more than pay for the
// rows beyond N in the last group (56 or 64 rows in flight, tried at N = 100,
// were no faster).  The width must not change within a call: the table's
// lanes are grouped into vectors of the call's width.
//
// Two layouts.  The full one holds per node CE, CN, CO, T, CW and CS, and the
// old flux beside the flux: 80 bytes a node stream through the
// cache per sweep.  The short one serves the calls where, bit for bit, each
// coupling is held once for both directions (CW(c,j) = CE(c-1,j) and CS(c,j)
// = CN(c,j-1), as the coefficient assembly makes them) and OLDPHI equals PHI
// on the interior (as the start-up and every sweep leave it).  It holds CE,
// CN, CO and T; a node's CW is the CE of the same lane one step
// back and its CS the CN of the lane below one step back (the ring nodes
// (0, j) and (c, 0) hold CW(1, j) and CS(c, 1) there); its old flux is the
// value the step replaces, and OLDPHI follows PHI when the call ends: 48
// bytes a node.

constexpr int wave_rows(int lanes) { return lanes == 8 ? 40 : 20; }
enum WaveField { kWCE, kWCN, kWCO, kWT, kWCW, kWCS };
constexpr int kFullFields = 6;
constexpr int kShortFields = 4;

struct Wave {
  int K;        // rows in flight
  int N, Q, G;  // nodes per side, steps per row, groups of rows
  int last;     // the last step with an interior node
  // Index of the first lane of step t in Z (steps from -Q on are stored).
  constexpr int at(int t) const { return (t + Q) * K; }
  // Index of node (c, j), c and j in 0..N+1.
  int node(int c, int j) const {
    const int m = j == 0 ? -1 : (j - 1) / K;
    const int L = j == 0 ? K - 1 : (j - 1) % K;
    return at(c + L + m * Q) + L;
  }
};

constexpr Wave wave(int N, int K) {
  Wave w{};
  w.K = K;
  w.N = N;
  w.Q = N + 2;
  w.G = (N + K - 1) / K;
  w.last = (w.G - 1) * w.Q + N + K - 1;
  return w;
}
Wave wave(int N, const Workspace& ws) { return wave(N, wave_rows(ws.lanes)); }

// The wavefront needs at least as many rows as lanes; smaller meshes are
// swept node by node.
bool use_wave(int N, const Workspace& ws) { return N >= wave_rows(ws.lanes); }

constexpr bool wave_fits(int K) {
  return (((kUpper - 1) + K - 1) / K + 3) * (kUpper + 1) * K <= Workspace::kWaveSize;
}
static_assert(wave_fits(wave_rows(2)) && wave_fits(wave_rows(4)) && wave_fits(wave_rows(8)),
              "the wavefront arrays hold a 100 x 100 mesh");
static_assert(wave(kUpper - 1, wave_rows(2)).last < Workspace::kWaveSteps &&
                  wave(kUpper - 1, wave_rows(8)).last < Workspace::kWaveSteps,
              "the step table holds every step of a 100 x 100 mesh");
static_assert(wave_rows(8) <= 64 && wave_rows(2) <= 64, "a bit for each lane of a step");

// The other condition of the short layout, compared bit for bit.
bool settled(const Storage& s) {
  const int N = s.NMESH;
  for (int J = 1; J <= N; ++J)
    if (std::memcmp(s.OLDPHI[J] + 1, s.PHI[J] + 1, sizeof(double) * static_cast<unsigned>(N)) != 0) return false;
  return true;
}

void pack_wave(const Storage& s, Workspace& ws) {
  const Wave w = wave(s.NMESH, ws);
  const int N = w.N;
  const int kLanes = w.K;
  const bool brief = ws.one_coupling && settled(s);
  const int F = brief ? kShortFields : kFullFields;
  ws.wave_short = brief;
  const int used = w.at(w.last + w.Q + 1);
  std::memset(ws.WZ, 0, sizeof(double) * static_cast<unsigned>(used));
  if (!brief) std::memset(ws.WZO, 0, sizeof(double) * static_cast<unsigned>(used));
  std::memset(ws.WPACK, 0, sizeof(double) * F * static_cast<unsigned>(used));
  std::memset(ws.WSTEP, 0, sizeof ws.WSTEP);
  // Fields of the node at index k (lane L) lie at F * (k - L) + f * kLanes + L.
  auto fields = [&](int k) { return ws.WPACK + F * (k - k % kLanes) + k % kLanes; };
  for (int j = 0; j <= N + 1; ++j) {
    // Along a row the node index grows by one step, kLanes entries.
    const int k0 = w.node(0, j);
    for (int c = 0, k = k0; c <= N + 1; ++c, k += kLanes) ws.WZ[k] = s.PHI[j][c];
    if (brief && j == 0)
      for (int c = 1; c <= N; ++c) fields(w.node(c, 0))[kWCN * kLanes] = s.CS[1][c];
    if (j < 1 || j > N) continue;
    if (brief) fields(k0)[kWCE * kLanes] = s.CW[j][1];
    for (int c = 1; c <= N; ++c) {
      const int k = k0 + c * kLanes;
      double* q = fields(k);
      q[kWCE * kLanes] = s.CE[j][c];
      q[kWCN * kLanes] = s.CN[j][c];
      q[kWCO * kLanes] = s.CO[j][c];
      q[kWT * kLanes] = ws.T[j][c];
      ws.WSTEP[k / kLanes - w.Q] |= std::uint64_t{1} << (k % kLanes);
      if (brief) continue;
      ws.WZO[k] = s.OLDPHI[j][c];
      q[kWCW * kLanes] = s.CW[j][c];
      q[kWCS * kLanes] = s.CS[j][c];
    }
  }
}

// The lanes of `v` one lane up (lane l takes lane l-1), with `below` in lane 0.
template <class V>
[[gnu::always_inline]] inline V shifted_down(double below, const V& v) {
  const V b = splat<V>(below);
  if constexpr (sizeof(V) == 2 * sizeof(double))
    return __builtin_shufflevector(b, v, 0, 2);
  else if constexpr (sizeof(V) == 4 * sizeof(double))
    return __builtin_shufflevector(b, v, 0, 4, 5, 6);
  else
    return __builtin_shufflevector(b, v, 0, 8, 9, 10, 11, 12, 13, 14);
}

template <int W, bool Relax, bool Brief>
[[gnu::always_inline]] inline double wave_kernel(const Storage& s, Workspace& ws) {
  using V = typename Vec<W>::D;
  constexpr int kLanes = wave_rows(W);
  constexpr int kWhole = kLanes / W;  // vectors of W lanes in a step
  static_assert(kLanes % W == 0);
  constexpr int F = Brief ? kShortFields : kFullFields;
  constexpr int kStep = F * kLanes;  // fields of one step
  const Wave w = wave(s.NMESH, kLanes);
  const double OMEGA = s.OMEGA;
  const int far = (w.Q - kLanes + 1) * kLanes;  // from a step to Q-K+1 steps on
  V acc = {};
  for (int t = 1; t <= w.last; ++t) {
    const std::uint64_t interior = ws.WSTEP[t];
    const int k = w.at(t);
    double* z = ws.WZ + k;
    double* zo = ws.WZO + k;
    const double* west = z - kLanes;
    const double* east = z + kLanes;
    const double* q = ws.WPACK + F * k;
    const double north_of_last = ws.WZ[k + far];
    const double south_of_first = ws.WZ[k - far + kLanes - 1];
    // Lanes l .. l+n-1 of the step.
    // When every lane of the vector is interior (Pure) no lane is masked.
    auto update = [&]<bool Pure, class U>(const int l, U& acc_u) __attribute__((always_inline)) {
      using UI = typename Vec<sizeof(U) / sizeof(double)>::I;
      constexpr int n = sizeof(U) / sizeof(double);
      U Wv, C, Zc, E, Nn, CE, CN, CW, CS, CO, T;
      UI keep;
      load(Wv, west + l);
      load(Zc, z + l);
      load(E, east + l);
      load(Nn, east + l + 1);  // the east values one lane up: the north values
      if (l + n == kLanes) Nn[n - 1] = north_of_last;
      const U S = shifted_down(l == 0 ? south_of_first : west[l - 1], Wv);
      load(CE, q + kWCE * kLanes + l);
      load(CN, q + kWCN * kLanes + l);
      load(CO, q + kWCO * kLanes + l);
      load(T, q + kWT * kLanes + l);
      if constexpr (!Pure) {
        // All ones in the lanes whose bit is set.
        UI lane;
        for (int i = 0; i < n; ++i) lane[i] = i;
        keep = -(((UI{} + static_cast<std::int64_t>(interior >> l)) >> lane) & 1);
      }
      if constexpr (Brief) {
        // CW: the CE of the same lanes one step back; CS: the CN of the lanes
        // one down one step back.
        load(CW, q - kStep + kWCE * kLanes + l);
        load(CS, q - kStep + kWCN * kLanes + l - 1);
        if (l == 0) CS[0] = ws.WPACK[F * (k - far) + kWCN * kLanes + kLanes - 1];
        C = Zc;
      } else {
        load(CW, q + kWCW * kLanes + l);
        load(CS, q + kWCS * kLanes + l);
        load(C, zo + l);
      }
      U phi = kernel::gauss_seidel(CE, CN, CW, CS, CO, T, E, Nn, Wv, S);
      if constexpr (Relax) phi = kernel::relax(phi, C, OMEGA);
      if constexpr (Pure) {
        raise_lanes<U, UI>(acc_u, phi - C);
        store(z + l, phi);
      } else {
        raise_lanes<U, UI>(acc_u, (U)((UI)(phi - C) & keep));
        store(z + l, (U)(((UI)phi & keep) | ((UI)Zc & ~keep)));
      }
      if constexpr (!Brief) store(zo + l, phi);
    };
    // A vector whose lanes are all masked would store the values it read
    // and raise nothing: it is not computed.
#pragma GCC unroll 16
    for (int v = 0; v < kWhole; ++v) {
      constexpr std::uint64_t kVector = (std::uint64_t{1} << W) - 1;
      const std::uint64_t lanes = interior >> (W * v) & kVector;
      if (lanes == kVector)
        update.template operator()<true>(W * v, acc);
      else if (lanes != 0)
        update.template operator()<false>(W * v, acc);
    }
  }
  return fold_errmax(0.0, acc);
}

template <int W, bool Relax>
[[gnu::always_inline]] inline double wave_sweep(const Storage& s, Workspace& ws) {
  return ws.wave_short ? wave_kernel<W, Relax, true>(s, ws) : wave_kernel<W, Relax, false>(s, ws);
}

#if CORE2D_AVX
CORE2D_TARGET_AVX512 double wave_gseid_8x(const Storage& s, Workspace& w) { return wave_sweep<8, false>(s, w); }
CORE2D_TARGET_AVX512 double wave_sor_8x(const Storage& s, Workspace& w) { return wave_sweep<8, true>(s, w); }
CORE2D_TARGET_AVX double wave_gseid_4(const Storage& s, Workspace& w) { return wave_sweep<4, false>(s, w); }
CORE2D_TARGET_AVX double wave_sor_4(const Storage& s, Workspace& w) { return wave_sweep<4, true>(s, w); }
#endif
double wave_gseid_8(const Storage& s, Workspace& w) { return wave_sweep<8, false>(s, w); }
double wave_sor_8(const Storage& s, Workspace& w) { return wave_sweep<8, true>(s, w); }
double wave_gseid_2(const Storage& s, Workspace& w) { return wave_sweep<2, false>(s, w); }
double wave_sor_2(const Storage& s, Workspace& w) { return wave_sweep<2, true>(s, w); }
using WaveSweep = double (*)(const Storage&, Workspace&);
constexpr ByWidth<WaveSweep> kWaveGseid{CORE2D_X86(wave_gseid_8x), wave_gseid_8, CORE2D_X86(wave_gseid_4),
                                        wave_gseid_2};
constexpr ByWidth<WaveSweep> kWaveSor{CORE2D_X86(wave_sor_8x), wave_sor_8, CORE2D_X86(wave_sor_4), wave_sor_2};

void unpack_wave(Storage& s, const Workspace& ws) {
  const Wave w = wave(s.NMESH, ws);
  const double* old = ws.wave_short ? ws.WZ : ws.WZO;
  for (int j = 1; j <= w.N; ++j) {
    const int k0 = w.node(0, j);
    for (int c = 1; c <= w.N; ++c) {
      s.PHI[j][c] = ws.WZ[k0 + c * w.K];
      s.OLDPHI[j][c] = old[k0 + c * w.K];
    }
  }
}

// Small meshes: the sweeps node by node, with the source term of the call.
template <bool Relax>
double small_sweep(Storage& s, const Workspace& w) {
  const int N = s.NMESH;
  const double OMEGA = s.OMEGA;
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      const double g = kernel::gauss_seidel(s.CE[J][I], s.CN[J][I], s.CW[J][I], s.CS[J][I], s.CO[J][I], w.T[J][I],
                                            s.PHI[J][I + 1], s.PHI[J + 1][I], s.PHI[J][I - 1], s.PHI[J - 1][I]);
      const double old = s.OLDPHI[J][I];
      if constexpr (Relax)
        s.PHI[J][I] = kernel::relax(g, old, OMEGA);
      else
        s.PHI[J][I] = g;
      raise_errmax(ERRMAX, s.PHI[J][I] - old);
      s.OLDPHI[J][I] = s.PHI[J][I];
    }
  }
  return ERRMAX;
}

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

double jacobi_sweep(Storage& s, Workspace& w, std::int32_t k) {
  if (k == 1) {
    w.jacobi_alternate = same_ring(s);
    w.jacobi_read_phi = false;
    w.jacobi_ahead = 0;
  }
  if (!w.jacobi_alternate) return kJacobiCopying.pick(w.lanes, w.avx512)(s, w, k);
  double ERRMAX = 0.0;
  if (w.jacobi_ahead == k) {
    w.jacobi_ahead = 0;
    ERRMAX = w.jacobi_ahead_errmax;
  } else {
    // Sweeps k and k+1 together; k+1 is held back until it is asked for.
    ERRMAX = kJacobiTwo.pick(w.lanes, w.avx512)(s, w, k);
    w.jacobi_ahead = k + 1;
  }
  // The next sweep reads what this one wrote.
  w.jacobi_read_phi = !w.jacobi_read_phi;
  return ERRMAX;
}

const NodeArray& jacobi_changes(const Workspace& w, std::int32_t k) { return w.DSQ[k % 3]; }

void jacobi_finish(Storage& s, Workspace& w) {
  if (!w.jacobi_alternate) return;
  const int N = s.NMESH;
  const auto bytes = sizeof(double) * static_cast<unsigned>(N);
  // The newest sweep returned wrote the array the next one would read; a
  // sweep done ahead, in the other array, is dropped.
  const NodeArray& from = w.jacobi_read_phi ? s.PHI : s.OLDPHI;
  NodeArray& to = w.jacobi_read_phi ? s.OLDPHI : s.PHI;
  for (int J = 1; J <= N; ++J) std::memcpy(to[J] + 1, from[J] + 1, bytes);
  w.jacobi_ahead = 0;
}

double sum_of_squares(const NodeArray& d, int N) {
  double SUMSQ = 0.0;
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) SUMSQ = SUMSQ + d[J][I] * d[J][I];
  return SUMSQ;
}

void prepare_wavefront(const Storage& s, Workspace& w) {
  if (use_wave(s.NMESH, w)) pack_wave(s, w);
}
double gseid_sweep(Storage& s, Workspace& w) {
  if (!use_wave(s.NMESH, w)) return small_sweep<false>(s, w);
  return kWaveGseid.pick(w.lanes, w.avx512)(s, w);
}
double sor_sweep(Storage& s, Workspace& w) {
  if (!use_wave(s.NMESH, w)) return small_sweep<true>(s, w);
  return kWaveSor.pick(w.lanes, w.avx512)(s, w);
}
void finish_wavefront(Storage& s, const Workspace& w) {
  if (use_wave(s.NMESH, w)) unpack_wave(s, w);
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
