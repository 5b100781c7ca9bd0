// Gauss-Seidel and point over-relaxation on vectors of two lanes (SSE2, and
// WebAssembly's SIMD128): the wavefront in groups of rows.  Wider vectors take
// the one wavefront of every row (wavefront.cpp), which on two lanes was
// slower than this one, under WebAssembly by a quarter.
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
// to the last groups.  A table per step (ws.wave.WSTEP, made with the layout) has a
// bit for each lane that meets an interior node: the ring and the rows beyond
// N keep their values and add nothing to ERRMAX.  A vector of lanes with no
// interior lane (the start and end of the sweep, the rows beyond N of the
// last group) is not computed, one with only interior lanes is computed
// without a mask, and the others (about one in ten, where lanes pass the
// ring) with the mask of their bits.  The coefficients and the source term
// are laid out the same way, per call.
//
// K = 20 rows, ten vectors of two lanes; a 100-row mesh fills five groups
// exactly.  Meshes of fewer rows are swept node by node.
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

// Vectors are passed only to always-inlined helpers (see fast_sweeps.cpp).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solvers/wavefront/groups.hpp"

#include <cstdint>
#include <cstring>

#include "solvers/inner_frame.hpp"
#include "solvers/kernels.hpp"
#include "solvers/vectors.hpp"

namespace core2d::fast::groups {

namespace {

constexpr int kRows = 20;  // rows in flight: ten vectors of two lanes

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


constexpr bool wave_fits(int K) {
  return (((kUpper - 1) + K - 1) / K + 3) * (kUpper + 1) * K <= WavefrontState::kWaveSize;
}
static_assert(wave_fits(kRows), "the wavefront arrays hold a 100 x 100 mesh");
static_assert(wave(kUpper - 1, kRows).last < WavefrontState::kWaveSteps,
              "the step table holds every step of a 100 x 100 mesh");
static_assert(kRows <= 64, "a bit for each lane of a step");

}  // namespace

void pack(const Storage& s, Workspace& ws, bool brief) {
  const Wave w = wave(s.NMESH, kRows);
  const int N = w.N;
  const int kLanes = w.K;
  const int F = brief ? kShortFields : kFullFields;
  const int used = w.at(w.last + w.Q + 1);
  std::memset(ws.wave.WZ, 0, sizeof(double) * static_cast<unsigned>(used));
  if (!brief) std::memset(ws.wave.WZO, 0, sizeof(double) * static_cast<unsigned>(used));
  std::memset(ws.wave.WPACK, 0, sizeof(double) * F * static_cast<unsigned>(used));
  std::memset(ws.wave.WSTEP, 0, sizeof ws.wave.WSTEP);
  // Fields of the node at index k (lane L) lie at F * (k - L) + f * kLanes + L.
  auto fields = [&](int k) { return ws.wave.WPACK + F * (k - k % kLanes) + k % kLanes; };
  for (int j = 0; j <= N + 1; ++j) {
    // Along a row the node index grows by one step, kLanes entries.
    const int k0 = w.node(0, j);
    for (int c = 0, k = k0; c <= N + 1; ++c, k += kLanes) ws.wave.WZ[k] = s.PHI[j][c];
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
      ws.wave.WSTEP[k / kLanes - w.Q] |= std::uint64_t{1} << (k % kLanes);
      if (brief) continue;
      ws.wave.WZO[k] = s.OLDPHI[j][c];
      q[kWCW * kLanes] = s.CW[j][c];
      q[kWCS * kLanes] = s.CS[j][c];
    }
  }
}

namespace {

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
  constexpr int kLanes = kRows;
  constexpr int kWhole = kLanes / W;  // vectors of W lanes in a step
  static_assert(kLanes % W == 0);
  constexpr int F = Brief ? kShortFields : kFullFields;
  constexpr int kStep = F * kLanes;  // fields of one step
  const Wave w = wave(s.NMESH, kLanes);
  const double OMEGA = s.OMEGA;
  const int far = (w.Q - kLanes + 1) * kLanes;  // from a step to Q-K+1 steps on
  V acc = {};
  for (int t = 1; t <= w.last; ++t) {
    const std::uint64_t interior = ws.wave.WSTEP[t];
    const int k = w.at(t);
    double* z = ws.wave.WZ + k;
    double* zo = ws.wave.WZO + k;
    const double* west = z - kLanes;
    const double* east = z + kLanes;
    const double* q = ws.wave.WPACK + F * k;
    const double north_of_last = ws.wave.WZ[k + far];
    const double south_of_first = ws.wave.WZ[k - far + kLanes - 1];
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
        if (l == 0) CS[0] = ws.wave.WPACK[F * (k - far) + kWCN * kLanes + kLanes - 1];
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


template <bool Relax>
[[gnu::always_inline]] inline double sweep(const Storage& s, Workspace& ws) {
  return ws.wave.brief ? wave_kernel<2, Relax, true>(s, ws) : wave_kernel<2, Relax, false>(s, ws);
}

}  // namespace

bool fits(int N) { return N >= kRows; }
double gseid_sweep(const Storage& s, Workspace& ws) { return sweep<false>(s, ws); }
double sor_sweep(const Storage& s, Workspace& ws) { return sweep<true>(s, ws); }

void unpack(Storage& s, const Workspace& ws) {
  const Wave w = wave(s.NMESH, kRows);
  const double* old = ws.wave.brief ? ws.wave.WZ : ws.wave.WZO;
  for (int j = 1; j <= w.N; ++j) {
    const int k0 = w.node(0, j);
    for (int c = 1; c <= w.N; ++c) {
      s.PHI[j][c] = ws.wave.WZ[k0 + c * w.K];
      s.OLDPHI[j][c] = old[k0 + c * w.K];
    }
  }
}

// Small meshes: the sweeps node by node, with the source term of the call.
template <bool Relax>
double node_by_node(Storage& s, const Workspace& w) {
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
template double node_by_node<false>(Storage&, const Workspace&);
template double node_by_node<true>(Storage&, const Workspace&);

}  // namespace core2d::fast::groups
