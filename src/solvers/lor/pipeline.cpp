// The node formulas are inlined into the four- and eight-lane functions
// compiled for AVX and AVX-512 (and into the eight-lane ones of the default
// target); the compilers' note on the argument-passing convention of those
// vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solvers/lor/pipeline.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "solvers/fast_sweeps.hpp"
#include "solvers/kernels.hpp"
#include "solvers/vectors.hpp"

namespace core2d::fast {

namespace {

constexpr int K = kLorLanes;

// The fields of a node in the packed layout, each a vector of K lanes: the
// coefficients, the source term of the call, and the row's reciprocal pivot R
// and forward-sweep coefficient ALEF (they depend only on the coefficients).
//
// Two layouts.  The full one holds all eight fields per node: 64 bytes a node
// of the pack stream through the cache per sweep.  The short one serves the
// calls with one coupling per face (w.one_coupling: CW(I,J) = CE(I-1,J) and
// CS(I,J) = CN(I,J-1) bit for bit) and holds the first six: a node's CW is
// the CE of its west neighbour in the same band row, its CS the CN of the
// band row below, 48 bytes a node.  The couplings to the ring and across
// bands have no such neighbour; the short layout has a spare column 0, whose
// CE holds CW(1,J), and a spare band row 0, whose CN holds, in lane m, the CN
// of mesh row m*G, the row below the band (CS(I,1) in lane 0).
enum Field { kCE, kCN, kCO, kT, kR, kALEF, kCW, kCS, kFields };
constexpr int kShortFields = kCW;

static_assert((kLorBand + 2) * (kUpper + 1) * K <= static_cast<int>(sizeof LorState::LZ / sizeof(double)));
static_assert(kFields * kLorPlane <= static_cast<int>(sizeof LorState::LPACK / sizeof(double)));
static_assert(kShortFields * (kLorBand + 1) * kUpper * K <= static_cast<int>(sizeof LorState::LPACK / sizeof(double)));
static_assert(K * kLorPlane <= static_cast<int>(sizeof LorState::LHIST / sizeof(double)));
static_assert(kUpper * K <= static_cast<int>(sizeof LorState::LBET / sizeof(double)));

// Index helpers.  A band row r holds, lane by lane, rows m*G + r of the mesh.
struct Shape {
  int N, G;
  int z(int r, int i) const { return (r * (N + 2) + i) * K; }     // in Z: r = 0..G+1, i = 0..N+1
  int node(int r, int i) const { return ((r - 1) * N + (i - 1)) * K; }  // in a plane: r = 1..G, i = 1..N
  int plane() const { return G * N * K; }
};

// The first field of node (r, i) in the pack: r = 1..G, i = 1..N, and in the
// short layout also the spare row r = 0 and column i = 0.
template <bool Short>
struct PackShape {
  int N;
  static constexpr int F = Short ? kShortFields : kFields;
  int row() const { return (Short ? N + 1 : N) * F * K; }  // from one band row to the next
  int at(int r, int i) const { return Short ? (r * (N + 1) + i) * F * K : ((r - 1) * N + (i - 1)) * F * K; }
};

// One cycle: every lane solves the G rows of its band, south to north, and the
// sweep of each lane passes to the next band.  Returns the ERRMAX of the sweep
// that leaves the last band.
//
// One flux array Z serves all the sweeps in flight.  At step r lane m (sweep
// c-m) reads rows j-1, j, j+1 of the mesh (j = m*G + r) and writes row j.
// Row j-1 holds its own sweep's values, written a step before; rows j and j+1
// still hold those of sweep c-m-1, which is G >= 2 rows further north and has
// passed them, while sweep c-m+1 is G rows further south: exactly what the
// sweep row by row sees.  The band rows 0 and G+1 of lane m are copies of
// rows m*G and (m+1)*G + 1, which belong to the neighbouring lanes; they are
// refreshed as soon as those lanes have solved them (row 1 of band m+1 at
// step 1, read by lane m at step G; row G of band m-1 at the last step, read
// by the same sweep at step 1 of the next cycle).
//
// Every value a step replaces goes to the history plane of the cycle, so that
// the flux of the last two sweeps returned can be put back when the call ends.
template <int W, bool Short>
[[gnu::always_inline]] inline double cycle_kernel(LorPipeline& p, const LorArrays& a) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  constexpr int NV = K / W;
  constexpr int F = PackShape<Short>::F;
  const Shape sh{p.N, p.G};
  const PackShape<Short> pk{p.N};
  const int below = pk.row();  // from a node's fields to those of its south neighbour
  const int N = p.N, G = p.G;
  const int RS = (N + 2) * K;  // from one band row to the next in Z
  const double OMEGA = p.OMEGA;
  const double OMEGA1 = 1.0 - OMEGA;
  const VI magnitude_bits = ~(VI{} + INT64_MIN);
  double* const hist = a.hist + (p.cycles % K) * sh.plane();
  double* const bet = a.bet;
  double* const Z = a.Z;

  VI active[NV];
  V acc[NV];
  for (int v = 0; v < NV; ++v) {
    load(active[v], p.active + v * W);
    load(acc[v], p.acc + v * W);
  }

  for (int r = 1; r <= G; ++r) {
    double* const zr = Z + sh.z(r, 0);
    const double* const zs = zr - RS;
    const double* const zn = zr + RS;
    const double* const q = a.pack + pk.at(r, 1);
    double* const h = hist + sh.node(r, 1);
    VI keep[NV];
    for (int v = 0; v < NV; ++v) {
      load(keep[v], p.rows + r * K + v * W);
      keep[v] &= active[v];
    }

    // Forward elimination with the relaxed right-hand side of each row.  The
    // row's own values pass along in registers: west, centre, then east.  In
    // the short layout a node's CW is the CE of the west node, carried along
    // in a register as well where the registers hold it (at two lanes, four
    // vectors a node, they do not: it is loaded again, from the first-level
    // cache).
    constexpr bool kCarryCE = Short && NV <= 2;
    V b[NV], w[NV], c[NV], west_CE[kCarryCE ? NV : 1];
    for (int v = 0; v < NV; ++v) {
      load(w[v], zr + v * W);
      load(c[v], zr + K + v * W);
      if constexpr (kCarryCE) load(west_CE[v], q - F * K + kCE * K + v * W);
    }
    auto forward = [&](int i, auto first) {
      const double* const f = q + (i - 1) * F * K;
#pragma GCC unroll 8
      for (int v = 0; v < NV; ++v) {
        const int l = i * K + v * W;
        V e, n, s, CE, CN, CW, CS, CO, T, R;
        load(e, zr + l + K);
        load(n, zn + l);
        load(s, zs + l);
        load(CE, f + kCE * K + v * W);
        load(CN, f + kCN * K + v * W);
        if constexpr (Short) {
          // The west node's CE and the south node's CN.
          if constexpr (kCarryCE) {
            CW = west_CE[v];
            west_CE[v] = CE;
          } else {
            load(CW, f - F * K + kCE * K + v * W);
          }
          load(CS, f - below + kCN * K + v * W);
        } else {
          load(CW, f + kCW * K + v * W);
          load(CS, f + kCS * K + v * W);
        }
        load(CO, f + kCO * K + v * W);
        load(T, f + kT * K + v * W);
        load(R, f + kR * K + v * W);
        const V D = kernel::line_rhs(CE, CN, CW, CS, CO, T, e, n, w[v], s, c[v], OMEGA, OMEGA1);
        // Row 1 of the line has no predecessor: BET(1) = D(1)*R(1).
        if constexpr (decltype(first)::value)
          b[v] = D * R;
        else
          b[v] = kernel::tdma_bet(0.0 - CW, D, b[v], R);
        store(bet + l, b[v]);
        w[v] = c[v];
        c[v] = e;
      }
    };
    forward(1, std::true_type{});
    for (int i = 2; i <= N; ++i) forward(i, std::false_type{});

    // Back substitution, storing each node as it comes: the value it
    // replaces goes to the history, and lanes that hold no sweep or a row
    // beyond N keep their value.
    V x[NV];
    auto back = [&](int i, auto last) {
      const double* const f = q + (i - 1) * F * K;
#pragma GCC unroll 8
      for (int v = 0; v < NV; ++v) {
        const int l = i * K + v * W;
        V BET, ALEF, old;
        load(BET, bet + l);
        load(old, zr + l);
        if constexpr (decltype(last)::value) {
          x[v] = BET;
        } else {
          load(ALEF, f + kALEF * K + v * W);
          x[v] = kernel::tdma_back(BET, ALEF, x[v]);
        }
        store(h + (i - 1) * K + v * W, old);
        store(zr + l, (V)(((VI)x[v] & keep[v]) | ((VI)old & ~keep[v])));
        // ERRMAX: raised when |d| is strictly greater; a NaN never raises it.
        const V a = (V)((VI)(x[v] - old) & keep[v] & magnitude_bits);
        acc[v] = a > acc[v] ? a : acc[v];
      }
    };
    back(N, std::true_type{});
    for (int i = N - 1; i >= 1; --i) back(i, std::false_type{});

    if (r == 1) {
      // The north neighbours of the top row of band m: band m+1's first row,
      // of the sweep one behind, just solved.
      for (int i = 1; i <= N; ++i)
        std::memcpy(Z + sh.z(G + 1, i), Z + sh.z(1, i) + 1, sizeof(double) * (K - 1));
    }
  }
  // The south neighbours of the first row of band m+1: band m's top row, of
  // the sweep that moves up into band m+1 for the next cycle.
  for (int i = 1; i <= N; ++i) std::memcpy(Z + sh.z(0, i) + 1, Z + sh.z(G, i), sizeof(double) * (K - 1));

  for (int v = 0; v < NV; ++v) store(p.acc + v * W, acc[v]);
  const double done = p.acc[K - 1];
  std::memmove(p.acc + 1, p.acc, sizeof(double) * (K - 1));
  p.acc[0] = 0.0;
  ++p.cycles;
  if (p.cycles < K) p.active[p.cycles] = -1;
  return done;
}

// Both layouts at every width.
template <int W>
[[gnu::always_inline]] inline double cycle_any(LorPipeline& p, const LorArrays& a) {
  return p.short_pack ? cycle_kernel<W, true>(p, a) : cycle_kernel<W, false>(p, a);
}
#if CORE2D_AVX
CORE2D_TARGET_AVX512 double cycle_8x(LorPipeline& p, const LorArrays& a) { return cycle_any<8>(p, a); }
CORE2D_TARGET_AVX double cycle_4(LorPipeline& p, const LorArrays& a) { return cycle_any<4>(p, a); }
#endif
double cycle_8(LorPipeline& p, const LorArrays& a) { return cycle_any<8>(p, a); }
double cycle_2(LorPipeline& p, const LorArrays& a) { return cycle_any<2>(p, a); }
constexpr ByWidth<double (*)(LorPipeline&, const LorArrays&)> kCycle{CORE2D_X86(cycle_8x), cycle_8,
                                                                     CORE2D_X86(cycle_4), cycle_2};

// At the width the workspace asks for.
double cycle(Workspace& w) { return kCycle.pick(w.lanes, w.avx512)(w.lor.LPIPE, lor_arrays(w)); }

// to[k*Stride] = from[k] for k < n, n at most 8; whole blocks of 8 unrolled.
template <int Stride = K>
[[gnu::always_inline]] inline void copy_strided(double* to, const double* from, int n) {
  if (n == 8) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) to[k * Stride] = from[k];
  } else {
    for (int k = 0; k < n; ++k) to[k * Stride] = from[k];
  }
}

// The forward elimination of each row's operator (-CW, CO, -CE) without its
// right-hand side, all lanes at once: the reciprocal pivots R and ALEF.
template <int W, bool Short>
[[gnu::always_inline]] inline void pivots_kernel(const LorPipeline& p, const LorArrays& a) {
  using V = typename Vec<W>::D;
  constexpr int F = PackShape<Short>::F;
  const PackShape<Short> pk{p.N};
  // Each row's pivots are a chain along the row; the rows of all bands are
  // taken in the inner loop so that their chains overlap.
  for (int i = 1; i <= p.N; ++i) {
    for (int r = 1; r <= p.G; ++r) {
      double* const g = a.pack + pk.at(r, i);
      for (int v = 0; v < K; v += W) {
        V CE, CW, CO, ALEF_prev;
        load(CE, g + kCE * K + v);
        load(CW, Short ? g - F * K + kCE * K + v : g + kCW * K + v);
        load(CO, g + kCO * K + v);
        V P = CO;
        if (i > 1) {
          load(ALEF_prev, g - F * K + kALEF * K + v);
          P = kernel::tdma_pivot(0.0 - CW, CO, ALEF_prev);
        }
        const V R = 1.0 / P;
        store(g + kR * K + v, R);
        store(g + kALEF * K + v, kernel::tdma_alef(0.0 - CE, R));
      }
    }
  }
}

template <int W>
[[gnu::always_inline]] inline void pivots_any(const LorPipeline& p, const LorArrays& a) {
  p.short_pack ? pivots_kernel<W, true>(p, a) : pivots_kernel<W, false>(p, a);
}
#if CORE2D_AVX
CORE2D_TARGET_AVX512 void pivots_8x(const LorPipeline& p, const LorArrays& a) { pivots_any<8>(p, a); }
CORE2D_TARGET_AVX void pivots_4(const LorPipeline& p, const LorArrays& a) { pivots_any<4>(p, a); }
#endif
void pivots_8(const LorPipeline& p, const LorArrays& a) { pivots_any<8>(p, a); }
void pivots_2(const LorPipeline& p, const LorArrays& a) { pivots_any<2>(p, a); }
constexpr ByWidth<void (*)(const LorPipeline&, const LorArrays&)> kPivots{CORE2D_X86(pivots_8x), pivots_8,
                                                                          CORE2D_X86(pivots_4), pivots_2};

void pivots(Workspace& w) { kPivots.pick(w.lanes, w.avx512)(w.lor.LPIPE, lor_arrays(w)); }

// The fields of every node in the pack, from the coefficients and w.T; padding
// rows (beyond N) get a harmless unit diagonal.  Copied in blocks of 8 columns
// of K rows, so that a block reads and writes few cache lines.  With
// `coefficients` false (held, and packed by a call before) only w.T.
constexpr double kZeros[kUpper + 1] = {};
constexpr auto kOnes = [] {
  struct {
    double x[kUpper + 1];
  } ones{};
  for (double& x : ones.x) x = 1.0;
  return ones;
}();

template <bool Short>
void pack_fields(const Storage& s, Workspace& w, bool coefficients) {
  const int N = w.lor.LPIPE.N, G = w.lor.LPIPE.G;
  const PackShape<Short> pk{N};
  constexpr int F = PackShape<Short>::F;
  constexpr int kCopied = Short ? 4 : 6;
  constexpr Field to[6] = {kT, kCE, kCN, kCO, kCW, kCS};
  const NodeArray* const arrays[6] = {&w.T, &s.CE, &s.CN, &s.CO, &s.CW, &s.CS};
  const int copied = coefficients ? kCopied : 1;  // w.T first
  double* const pack = w.lor.LPACK;
  const double* rows[kCopied][K];
  for (int r = 1; r <= G; ++r) {
    for (int f = 0; f < copied; ++f)
      for (int m = 0; m < K; ++m) {
        const int j = m * G + r;
        rows[f][m] = j <= N ? (*arrays[f])[j] : to[f] == kCO ? kOnes.x : kZeros;
      }
    double* const g = pack + pk.at(r, 1);
    for (int b = 1; b <= N; b += 8) {
      const int n = b + 8 <= N + 1 ? 8 : N + 1 - b;
      for (int f = 0; f < copied; ++f)
        for (int m = 0; m < K; ++m) copy_strided<F * K>(g + ((b - 1) * F + to[f]) * K + m, rows[f][m] + b, n);
    }
  }
  if (!coefficients) return;
  if constexpr (Short) {
    // Column 0: the coupling of column 1 to the ring, CW(1,J), read as the
    // CE of a west neighbour.
    for (int r = 1; r <= G; ++r)
      for (int m = 0; m < K; ++m) {
        const int j = m * G + r;
        pack[pk.at(r, 0) + kCE * K + m] = j <= N ? s.CW[j][1] : 0.0;
      }
    // Band row 0: lane m's first row couples to mesh row m*G below it with
    // the CN of that row, held by lane m-1 (CS(I,1), the coupling to the
    // ring, for lane 0), read as the CN of a south neighbour.
    for (int m = 0; m < K; ++m) {
      const int j = m * G;
      const double* const CS = j == 0 ? s.CS[1] : j <= N ? s.CN[j] : kZeros;
      for (int i = 1; i <= N; ++i) pack[pk.at(0, i) + kCN * K + m] = CS[i];
    }
  }
}

}  // namespace

LorArrays lor_arrays(Workspace& w) { return LorArrays{w.lor.LZ, w.lor.LPACK, w.lor.LHIST, w.lor.LBET}; }

bool lor_pipelined(int N) { return N > K && N <= kUpper - 1; }

void lor_pipeline_start(const Storage& s, Workspace& w) {
  const int N = s.NMESH;
  const int G = (N + K - 1) / K;
  LorPipeline& p = w.lor.LPIPE;
  const LorArrays a = lor_arrays(w);
  p.N = N;
  p.G = G;
  p.OMEGA = s.OMEGA;
  p.cycles = 0;
  for (int m = 0; m < K; ++m) {
    p.acc[m] = 0.0;
    p.active[m] = m == 0 ? -1 : 0;
  }
  for (int r = 1; r <= G; ++r)
    for (int m = 0; m < K; ++m) p.rows[r * K + m] = m * G + r <= N ? -1 : 0;
  const Shape sh{N, G};
  // The flux, the two halo rows of each band included; the ring and the rows
  // beyond the ring are held at the values they have (0 beyond the ring).
  // Copied in blocks of 8 columns of K rows, so that a block reads and
  // writes few cache lines.
  const double* from[K];
  for (int r = 0; r <= G + 1; ++r) {
    for (int m = 0; m < K; ++m) from[m] = m * G + r <= N + 1 ? s.PHI[m * G + r] : kZeros;
    double* const z = a.Z + sh.z(r, 0);
    for (int b = 0; b <= N + 1; b += 8) {
      const int n = b + 8 <= N + 2 ? 8 : N + 2 - b;
      for (int m = 0; m < K; ++m) copy_strided(z + b * K + m, from[m] + b, n);
    }
  }
  // Under held coefficients a call after the first packs only the source
  // term: the mesh, the pack's shape and the pivots are those of the first.
  const bool coefficients = !w.held(w.lor.coefficients_in);
  p.short_pack = w.one_coupling;
  if (p.short_pack)
    pack_fields<true>(s, w, coefficients);
  else
    pack_fields<false>(s, w, coefficients);
  if (coefficients) pivots(w);
  w.lor.coefficients_in = w.hold;
}

double lor_pipeline_sweep(Workspace& w) {
  double ERRMAX = cycle(w);
  while (w.lor.LPIPE.cycles < K) ERRMAX = cycle(w);
  return ERRMAX;
}

void lor_pipeline_finish(Storage& s, const Workspace& w) {
  const LorPipeline& p = w.lor.LPIPE;
  if (p.cycles < K) return;
  // The last sweep returned, k, left band m in cycle k + m; sweep k+1, if
  // it reached band m (m < K-1), replaced those values in cycle k + 1 + m.
  const std::int64_t k = p.cycles - K;
  const int N = p.N, G = p.G;
  const Shape sh{N, G};
  const double* const hist = w.lor.LHIST;
  for (int m = 0; m < K; ++m) {
    const double* const now =
        m < K - 1 ? hist + ((k + 1 + m) % K) * sh.plane() + m : nullptr;
    const double* const before = hist + ((k + m) % K) * sh.plane() + m;
    for (int r = 1; r <= G; ++r) {
      const int j = m * G + r;
      if (j > N) break;
      for (int i = 1; i <= N; ++i) {
        s.PHI[j][i] = now ? now[sh.node(r, i)] : w.lor.LZ[sh.z(r, i) + m];
        s.OLDPHI[j][i] = before[sh.node(r, i)];
      }
    }
  }
  // The line vectors as the last row of sweep k leaves them: its system,
  // from the flux of sweep k-1 on the row (now OLDPHI) and of sweep k below.
  const int mN = (N - 1) / G;
  const int rN = N - mN * G;
  const double OMEGA = p.OMEGA;
  const double OMEGA1 = 1.0 - OMEGA;
  for (int i = 1; i <= N; ++i) {
    const double* const f =
        w.lor.LPACK + (p.short_pack ? PackShape<true>{N}.at(rN, i) : PackShape<false>{N}.at(rN, i)) + mN;
    const double w = i > 1 ? s.OLDPHI[N][i - 1] : s.PHI[N][0];
    const double e = i < N ? s.OLDPHI[N][i + 1] : s.PHI[N][N + 1];
    s.A[i] = 0.0 - s.CW[N][i];
    s.B[i] = s.CO[N][i];
    s.C[i] = 0.0 - s.CE[N][i];
    s.D[i] = kernel::line_rhs(s.CE[N][i], s.CN[N][i], s.CW[N][i], s.CS[N][i], s.CO[N][i], f[kT * K], e,
                              s.PHI[N + 1][i], w, s.PHI[N - 1][i], s.OLDPHI[N][i], OMEGA, OMEGA1);
    s.BET[i] = i == 1 ? s.D[1] * f[kR * K] : kernel::tdma_bet(s.A[i], s.D[i], s.BET[i - 1], f[kR * K]);
    s.ALEF[i] = f[kALEF * K];
    s.V[i] = s.PHI[N][i];
  }
}

void lor_start(const Storage& s, Workspace& w, double DELTA2) {
  prepare_source(s, w, DELTA2);
  if (lor_pipelined(s.NMESH))
    lor_pipeline_start(s, w);
  else
    prepare_lines(s, w);
}

double lor_next(Storage& s, Workspace& w) { return lor_pipelined(s.NMESH) ? lor_pipeline_sweep(w) : lor_sweep(s, w); }

void lor_finish(Storage& s, const Workspace& w) {
  if (lor_pipelined(s.NMESH)) lor_pipeline_finish(s, w);
}

}  // namespace core2d::fast
