// Gauss-Seidel and point over-relaxation as a wavefront, with several sweeps
// in flight.
//
// In the sweep J outer, I inner, node (c, j) needs the west (c-1, j) and south
// (c, j-1) values of this sweep and the east (c+1, j) and north (c, j+1)
// values of the sweep before.  Give row j to lane j (the ring rows 0 and N+1
// included) and let lane j meet node (c, j) at step t = c + j: then the nodes
// of one step lie on an anti-diagonal and are independent, and
//   west  (c-1, j) is lane j   at step t-1,  south (c, j-1) lane j-1 at t-1,
//   east  (c+1, j) is lane j   at step t+1,  north (c, j+1) lane j+1 at t+1;
// exactly the values a node sees in the sweep row by row.  The flux lives for
// the whole call in an array indexed by step and lane, Z[t][j], so a step
// reads whole vectors: the west values are Z[t-1], the east ones Z[t+1], the
// south and north ones the same one lane down or up.  The coefficients and
// the source term are laid out the same way, per call.  At step t the
// interior lanes are j = max(1, t-N) .. min(N, t-1); a vector with lanes on
// both sides of that range is computed with a mask (the ring and the lanes
// beyond N+1 keep their values and add nothing to ERRMAX), one outside it not
// at all.  The lanes of a step are K = N+2 rounded up to whole vectors of
// eight.
//
// Sweep k+1 at step t needs sweep k's values at step t+1, and sweep k at step
// t+1 needs its own at step t: so, step by step, sweeps k, k+1, ... run one
// step behind each other, each reading the steps the one before has just
// left, while they are still in the first-level cache.  kWaveSweeps sweeps
// run at once.  Those after the one the caller asks for are speculative: each
// keeps the values it replaces (the state after the sweep before it), so that
// when the call ends after sweep k the flux of sweep k is put back into PHI
// and OLDPHI, while the layout goes on from where it is should more sweeps
// follow.  Each sweep keeps its own ERRMAX.
//
// Two layouts.  The full one holds per node CE, CN, CO, T, CW and CS, and the
// old flux beside the flux (80 bytes a node, one sweep at a time).  The short
// one serves the calls where, bit for bit, each coupling is held once for
// both directions (CW(c,j) = CE(c-1,j) and CS(c,j) = CN(c,j-1), as the
// coefficient assembly makes them) and OLDPHI equals PHI on the interior (as
// the start-up and every sweep leave it).  It holds CE, CN, CO and T; a node's
// CW is the CE of the same lane one step back and its CS the CN of the lane
// below one step back (the ring nodes (0, j) and (c, 0) hold CW(1, j) and
// CS(c, 1) there); its old flux is the value the step replaces, and OLDPHI
// follows PHI when the call ends: 40 bytes a node, read once for all the
// sweeps in flight.
//
// On two-lane vectors this layout was slower than rows in groups of twenty
// (under WebAssembly by a quarter): those take wavefront/groups.cpp.

// Vectors are passed only to always-inlined helpers (see fast_sweeps.cpp).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "solvers/fast_sweeps.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/kernels.hpp"
#include "solvers/vectors.hpp"
#include "solvers/wavefront/groups.hpp"

namespace core2d::fast {

namespace {

// Lanes of a step: rows 0 .. N+1, in whole vectors of eight.
constexpr int wave_lanes(int N) { return (N + 2 + 7) / 8 * 8; }
// Steps 0 .. 2N+2 hold the nodes; every read of a step 2 .. 2N stays inside.
constexpr int wave_used(int N) { return (2 * N + 3) * wave_lanes(N); }
static_assert(wave_used(kUpper - 1) <= WavefrontState::kWaveSize, "the wavefront arrays hold a 100 x 100 mesh");

// Index of node (c, j), c and j in 0..N+1.
inline int wave_node(int K, int c, int j) { return (c + j) * K + j; }

bool use_wave(int N) { return N >= 1; }

// The other condition of the short layout, compared bit for bit.
bool settled(const Storage& s) {
  const int N = mesh_side(s);
  for (int J = 1; J <= N; ++J)
    if (std::memcmp(s.OLDPHI[J] + 1, s.PHI[J] + 1, sizeof(double) * static_cast<unsigned>(N)) != 0) return false;
  return true;
}

// The layout of every row, short when ws.wave.brief.
void pack_wave(const Storage& s, Workspace& ws) {
  const int N = mesh_side(s);
  const int K = wave_lanes(N);
  const bool brief = ws.wave.brief;
  const int F = brief ? kShortFields : kFullFields;
  // The entries no node fills (the lanes beyond N+1, the fields of the
  // ring) are only ever read into masked lanes; they are cleared when the
  // mesh or the layout changes, so that those lanes hold zeros rather than
  // another layout's values, and kept as they are from one call to the next.
  const int tag = N * 16 + F;
  if (ws.wave.cleared != tag) {
    const auto used = static_cast<unsigned>(wave_used(N));
    std::memset(ws.wave.WZ, 0, sizeof(double) * used);
    if (!brief) std::memset(ws.wave.WZO, 0, sizeof(double) * used);  // the short layout has no old flux
    std::memset(ws.wave.WPACK, 0, sizeof(double) * static_cast<unsigned>(F) * used);
    ws.wave.cleared = tag;
    ws.wave.coefficients_in = 0;
  }
  // Under held coefficients a call after the first lays out only the flux and
  // the source term.
  const bool coefficients = !ws.held(ws.wave.coefficients_in);
  // Field f of the node at index k (step t, lane j) lies at F*t*K + f*K + j.
  auto field = [&](int c, int j, int f) -> double& { return ws.wave.WPACK[F * (c + j) * K + f * K + j]; };
  for (int j = 0; j <= N + 1; ++j)
    for (int c = 0; c <= N + 1; ++c) ws.wave.WZ[wave_node(K, c, j)] = s.PHI[j][c];
  for (int j = 1; j <= N; ++j) {
    if (brief && coefficients) {
      field(0, j, kWCE) = s.CW[j][1];
      field(j, 0, kWCN) = s.CS[1][j];
    }
    for (int c = 1; c <= N; ++c) {
      field(c, j, kWT) = ws.T[j][c];
      if (!brief) ws.wave.WZO[wave_node(K, c, j)] = s.OLDPHI[j][c];
      if (!coefficients) continue;
      field(c, j, kWCE) = s.CE[j][c];
      field(c, j, kWCN) = s.CN[j][c];
      field(c, j, kWCO) = s.CO[j][c];
      if (brief) continue;
      field(c, j, kWCW) = s.CW[j][c];
      field(c, j, kWCS) = s.CS[j][c];
    }
  }
  ws.wave.coefficients_in = ws.hold;
}

// The masks of the partly interior vectors of W lanes: kLaneMasks<W>.m[a][e]
// has all ones in lanes a .. e and zeros elsewhere.
template <int W>
struct LaneMasks {
  std::int64_t m[W][W][W];
};
template <int W>
constexpr LaneMasks<W> make_lane_masks() {
  LaneMasks<W> k{};
  for (int a = 0; a < W; ++a)
    for (int e = 0; e < W; ++e)
      for (int i = 0; i < W; ++i) k.m[a][e][i] = a <= i && i <= e ? -1 : 0;
  return k;
}
template <int W>
inline constexpr LaneMasks<W> kLaneMasks = make_lane_masks<W>();

// S sweeps, each one step behind the one before; sweep b keeps its ERRMAX in
// ws.wave.WERR[b] and, for b >= 1, the values it replaces in history plane b-1.
template <int W, bool Relax, bool Brief, int S>
[[gnu::always_inline]] inline void wave_kernel(const Storage& s, Workspace& ws) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  constexpr int F = Brief ? kShortFields : kFullFields;
  const int N = mesh_side(s);
  const int K = wave_lanes(N);
  const int kStep = F * K;  // fields of one step
  const double OMEGA = s.OMEGA;
  V acc[S] = {};
  // Sweep b (of the batch) at step t.
  auto step = [&]<int b>(const int t) __attribute__((always_inline)) {
    if (t < 2 || t > 2 * N) return;
    const int lo = std::max(1, t - N);
    const int hi = std::min(N, t - 1);
    double* z = ws.wave.WZ + t * K;
    double* zo = ws.wave.WZO + t * K;
    double* h = ws.wave.WHIST + (b > 0 ? b - 1 : 0) * WavefrontState::kWaveSize + t * K;
    const double* west = z - K;
    const double* east = z + K;
    const double* q = ws.wave.WPACK + t * kStep;
    // Lanes l .. l+W-1 of the step; with Pure every lane is interior.  The
    // flux one step back, lanes l-W .. l+W-1 (Wp, Wv), and one step on, lanes
    // l .. l+2W-1 (E, En), and in the short layout the CN one step back,
    // lanes l-W .. l+W-1 (Sp, Sv), are read whole at their own places; each
    // vector serves two neighbouring updates.
    auto update = [&]<bool Pure>(const int l, const V& Wp, const V& Wv, const V& E, const V& En, const V& Sp,
                                 const V& Sv) __attribute__((always_inline)) {
      V C, Zc, CE, CN, CW, CS, CO, Tv;
      load(Zc, z + l);
      // The south and north values, moved one lane in registers: the flux
      // of the step before was stored a few vectors ago, and reading it
      // whole, at the vectors' own places, lets each load be served by the
      // store that wrote it.
      const V So = lanes_from<W - 1>(Wp, Wv);
      const V Nn = lanes_from<1>(E, En);
      load(CE, q + kWCE * K + l);
      load(CN, q + kWCN * K + l);
      load(CO, q + kWCO * K + l);
      load(Tv, q + kWT * K + l);
      if constexpr (Brief) {
        // CW: the CE of the same lanes one step back; CS: the CN of the
        // lanes one down one step back.
        load(CW, q - kStep + kWCE * K + l);
        CS = lanes_from<W - 1>(Sp, Sv);
        C = Zc;
        if constexpr (b > 0) store(h + l, Zc);
      } else {
        load(CW, q + kWCW * K + l);
        load(CS, q + kWCS * K + l);
        load(C, zo + l);
      }
      V phi = kernel::gauss_seidel(CE, CN, CW, CS, CO, Tv, E, Nn, Wv, So);
      if constexpr (Relax) phi = kernel::relax(phi, C, OMEGA);
      if constexpr (Pure) {
        raise_lanes<V, VI>(acc[b], phi - C);
        store(z + l, phi);
        if constexpr (!Brief) store(zo + l, phi);
      } else {
        // The interior lanes are l+a .. l+e; the others keep their values
        // and raise nothing (a change of +0).
        VI keep;
        load(keep, kLaneMasks<W>.m[std::max(0, lo - l)][std::min(W - 1, hi - l)]);
        raise_lanes<V, VI>(acc[b], keep ? phi - C : V{});
        const V kept = keep ? phi : Zc;
        store(z + l, kept);
        if constexpr (!Brief) store(zo + l, kept);
      }
    };
    const double* cn_back = q - kStep + kWCN * K;  // short layout only
    int l = lo / W * W;
    V Wp, E, Sp{};
    load(Wp, west + l - W);
    load(E, east + l);
    if constexpr (Brief) load(Sp, cn_back + l - W);
    for (; l <= hi; l += W) {
      V Wv, En, Sv{};
      load(Wv, west + l);
      load(En, east + l + W);
      if constexpr (Brief) load(Sv, cn_back + l);
      if (l >= lo && l + W - 1 <= hi)
        update.template operator()<true>(l, Wp, Wv, E, En, Sp, Sv);
      else
        update.template operator()<false>(l, Wp, Wv, E, En, Sp, Sv);
      Wp = Wv;
      E = En;
      Sp = Sv;
    }
  };
  for (int T = 2; T <= 2 * N + S - 1; ++T)
    [&]<int... b>(std::integer_sequence<int, b...>) __attribute__((always_inline)) {
      (step.template operator()<b>(T - b), ...);
    }(std::make_integer_sequence<int, S>{});
  for (int b = 0; b < S; ++b) ws.wave.WERR[b] = fold_errmax(0.0, acc[b]);
}

// Sweeps computed together: kWaveSweeps on the short layout at eight lanes,
// else one.  On narrower vectors two sweeps in flight need more registers
// than the processor has, and were slower than one.
constexpr int wave_batch(int lanes, bool brief) { return brief && lanes == 8 ? kWaveSweeps : 1; }
int wave_batch(const Workspace& w) { return wave_batch(w.lanes, w.wave.brief); }

template <int W, bool Relax>
[[gnu::always_inline]] inline void wave_sweeps(const Storage& s, Workspace& ws) {
  if (ws.wave.brief)
    wave_kernel<W, Relax, true, wave_batch(W, true)>(s, ws);
  else
    wave_kernel<W, Relax, false, wave_batch(W, false)>(s, ws);
}

#if CORE2D_AVX
CORE2D_TARGET_AVX512 void wave_gseid_8x(const Storage& s, Workspace& w) { wave_sweeps<8, false>(s, w); }
CORE2D_TARGET_AVX512 void wave_sor_8x(const Storage& s, Workspace& w) { wave_sweeps<8, true>(s, w); }
CORE2D_TARGET_AVX void wave_gseid_4(const Storage& s, Workspace& w) { wave_sweeps<4, false>(s, w); }
CORE2D_TARGET_AVX void wave_sor_4(const Storage& s, Workspace& w) { wave_sweeps<4, true>(s, w); }
#endif
void wave_gseid_8(const Storage& s, Workspace& w) { wave_sweeps<8, false>(s, w); }
void wave_sor_8(const Storage& s, Workspace& w) { wave_sweeps<8, true>(s, w); }
using WaveSweeps = void (*)(const Storage&, Workspace&);
// Two lanes go to the groups of rows instead (nullptr here).
constexpr ByWidth<WaveSweeps> kWaveGseid{CORE2D_X86(wave_gseid_8x), wave_gseid_8, CORE2D_X86(wave_gseid_4), nullptr};
constexpr ByWidth<WaveSweeps> kWaveSor{CORE2D_X86(wave_sor_8x), wave_sor_8, CORE2D_X86(wave_sor_4), nullptr};

// The next sweep's ERRMAX: a new batch of sweeps when the last one has been
// handed out.
double wave_next(const Storage& s, Workspace& w, const ByWidth<WaveSweeps>& sweeps) {
  if (w.wave.ahead == 0) {
    sweeps.pick(w.lanes, w.avx512)(s, w);
    w.wave.ahead = wave_batch(w);
  }
  return w.wave.WERR[wave_batch(w) - w.wave.ahead--];
}

void unpack_wave(Storage& s, const Workspace& ws) {
  const int N = mesh_side(s);
  const int K = wave_lanes(N);
  // After sweep k of a batch whose later sweeps have run ahead, the flux is
  // the one sweep k+1 replaced.
  const double* now = ws.wave.ahead == 0 ? ws.wave.WZ : ws.wave.WHIST + (wave_batch(ws) - ws.wave.ahead - 1) * WavefrontState::kWaveSize;
  const double* old = ws.wave.brief ? now : ws.wave.WZO;
  for (int j = 1; j <= N; ++j) {
    for (int c = 1; c <= N; ++c) {
      const int k = wave_node(K, c, j);
      s.PHI[j][c] = now[k];
      s.OLDPHI[j][c] = old[k];
    }
  }
}

// Two-lane vectors (the width `pick` falls back to) take the wavefront in
// groups of rows (wavefront/groups.hpp).
bool in_groups(const Workspace& w) { return w.lanes != 8 && !(w.lanes == 4 && CORE2D_AVX); }

}  // namespace

void prepare_wavefront(const Storage& s, Workspace& w) {
  const bool grouped = in_groups(w);
  if (grouped ? !groups::fits(s.NMESH) : !use_wave(s.NMESH)) return;
  w.wave.brief = w.one_coupling && settled(s);
  w.wave.ahead = 0;
  if (grouped) {
    w.wave.cleared = -1;  // the groups' layout is another: the next pack_wave clears and packs all
    groups::pack(s, w, w.wave.brief);
  } else {
    pack_wave(s, w);
  }
}
double gseid_sweep(Storage& s, Workspace& w) {
  if (in_groups(w)) return groups::fits(s.NMESH) ? groups::gseid_sweep(s, w) : groups::node_by_node<false>(s, w);
  if (!use_wave(s.NMESH)) return 0.0;  // the empty mesh: nothing changes
  return wave_next(s, w, kWaveGseid);
}
double sor_sweep(Storage& s, Workspace& w) {
  if (in_groups(w)) return groups::fits(s.NMESH) ? groups::sor_sweep(s, w) : groups::node_by_node<true>(s, w);
  if (!use_wave(s.NMESH)) return 0.0;
  return wave_next(s, w, kWaveSor);
}
void finish_wavefront(Storage& s, const Workspace& w) {
  if (in_groups(w)) {
    if (groups::fits(s.NMESH)) groups::unpack(s, w);
    return;
  }
  if (use_wave(s.NMESH)) unpack_wave(s, w);
}

}  // namespace core2d::fast
