#include "solvers/fast_sweeps.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "solvers/inner_frame.hpp"

namespace core2d::fast {

namespace {

// Vectors of doubles as the compiler's vector extension: every operation is
// the IEEE operation of each lane, rounded on its own, exactly as the scalar
// one (no contraction: the build has -ffp-contract=off).  Two lanes are plain
// SSE2; four lanes are used only inside functions compiled for AVX and
// called after a run-time check of the processor.
typedef double v2d __attribute__((vector_size(16)));
typedef std::int64_t v2i __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef std::int64_t v4i __attribute__((vector_size(32)));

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
[[gnu::always_inline]] inline void load(V& x, const double* p) {
  std::memcpy(&x, p, sizeof x);
}
template <class V>
[[gnu::always_inline]] inline void store(double* p, const V& x) {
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

template <class V>
[[gnu::always_inline]] inline double fold_errmax(double ERRMAX, const V& acc) {
  for (unsigned l = 0; l < sizeof(V) / sizeof(double); ++l)
    if (acc[l] > ERRMAX) ERRMAX = acc[l];
  return ERRMAX;
}

bool avx_allowed = true;

bool have_avx() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx && avx_allowed;
}

// ---------------------------------------------------------------- JACOBI

template <int W>
[[gnu::always_inline]] inline double jacobi_kernel(Storage& s, NodeArray& dout) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  const int N = s.NMESH;
  V acc = {};
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    const double* oc = s.OLDPHI[J];
    const double* on = s.OLDPHI[J + 1];
    const double* os = s.OLDPHI[J - 1];
    const double* ce = s.CE[J];
    const double* cn = s.CN[J];
    const double* cw = s.CW[J];
    const double* cs = s.CS[J];
    const double* co = s.CO[J];
    const double* t = s.T[J];
    double* p = s.PHI[J];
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
      load(CW, cw + I);
      load(CS, cs + I);
      load(CO, co + I);
      load(T, t + I);
      const V neighbours = ((CE * e + CN * n) + CW * w) + CS * so;
      const V phi = (neighbours + T) / CO;
      const V d = phi - c;
      store(p + I, phi);
      store(dd + I, d);
      raise_lanes<V, VI>(acc, d);
    }
    for (; I <= N; ++I) {
      const double neighbours = ((ce[I] * oc[I + 1] + cn[I] * on[I]) + cw[I] * oc[I - 1]) + cs[I] * os[I];
      p[I] = (neighbours + t[I]) / co[I];
      dd[I] = p[I] - oc[I];
      raise_errmax(ERRMAX, dd[I]);
    }
    // Row J-1 of OLDPHI has been read for the last time (as the south
    // neighbour of row J): it takes this sweep's values now.
    if (J > 1) std::memcpy(s.OLDPHI[J - 1] + 1, s.PHI[J - 1] + 1, sizeof(double) * static_cast<unsigned>(N));
  }
  if (N >= 1) std::memcpy(s.OLDPHI[N] + 1, s.PHI[N] + 1, sizeof(double) * static_cast<unsigned>(N));
  return fold_errmax(ERRMAX, acc);
}

[[gnu::target("avx")]] double jacobi_avx(Storage& s, NodeArray& d) { return jacobi_kernel<4>(s, d); }
double jacobi_sse2(Storage& s, NodeArray& d) { return jacobi_kernel<2>(s, d); }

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
// to the last groups.  A mask per node marks the interior nodes: the ring and
// the rows beyond N keep their values and add nothing to ERRMAX.  The
// coefficients and the source term are laid out the same way, per call.

constexpr int kWaveVectors = 10;
constexpr int kLanes = 2 * kWaveVectors;  // rows in flight
constexpr int kFields = 7;                // CE, CN, CW, CS, CO, T, mask

struct Wave {
  int N, Q, G;  // nodes per side, steps per row, groups of rows
  int last;     // the last step with an interior node
  // Index of the first lane of step t in Z (steps from -Q on are stored).
  int at(int t) const { return (t + Q) * kLanes; }
  // Index of node (c, j), c and j in 0..N+1.
  int node(int c, int j) const {
    const int m = j == 0 ? -1 : (j - 1) / kLanes;
    const int L = j == 0 ? kLanes - 1 : (j - 1) % kLanes;
    return at(c + L + m * Q) + L;
  }
};

Wave wave(int N) {
  Wave w{};
  w.N = N;
  w.Q = N + 2;
  w.G = (N + kLanes - 1) / kLanes;
  w.last = (w.G - 1) * w.Q + N + kLanes - 1;
  return w;
}

// The wavefront needs at least as many rows as lanes; smaller meshes are
// swept node by node.
bool use_wave(int N) { return N >= kLanes; }

static_assert((((kUpper - 1) + kLanes - 1) / kLanes + 3) * (kUpper + 1) * kLanes <= Storage::kWaveSize,
              "the wavefront arrays hold a 100 x 100 mesh");

void pack_wave(Storage& s) {
  const Wave w = wave(s.NMESH);
  const int N = w.N;
  const int used = w.at(w.last + w.Q + 1);
  std::memset(s.WZ, 0, sizeof(double) * static_cast<unsigned>(used));
  std::memset(s.WZO, 0, sizeof(double) * static_cast<unsigned>(used));
  std::memset(s.WPACK, 0, sizeof(double) * kFields * static_cast<unsigned>(used));
  const double all_ones = std::bit_cast<double>(~std::uint64_t{0});
  for (int j = 0; j <= N + 1; ++j) {
    // Along a row the node index grows by one step, kLanes entries.
    const int k0 = w.node(0, j);
    for (int c = 0, k = k0; c <= N + 1; ++c, k += kLanes) s.WZ[k] = s.PHI[j][c];
    if (j < 1 || j > N) continue;
    // Fields of step t lie at kFields * at(t) + f * kLanes + L.
    const int L = k0 % kLanes;
    for (int c = 1; c <= N; ++c) {
      const int k = k0 + c * kLanes;
      s.WZO[k] = s.OLDPHI[j][c];
      double* q = s.WPACK + kFields * (k - L) + L;
      q[0 * kLanes] = s.CE[j][c];
      q[1 * kLanes] = s.CN[j][c];
      q[2 * kLanes] = s.CW[j][c];
      q[3 * kLanes] = s.CS[j][c];
      q[4 * kLanes] = s.CO[j][c];
      q[5 * kLanes] = s.T[j][c];
      q[6 * kLanes] = all_ones;
    }
  }
}

template <int W, bool Relax>
[[gnu::always_inline]] inline double wave_kernel(Storage& s) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  constexpr int kVectors = kLanes / W;
  // Lane i of S takes lane W-1+i of (previous vector, this vector): the
  // values one lane down.
  VI down;
  for (int i = 0; i < W; ++i) down[i] = W - 1 + i;
  const Wave w = wave(s.NMESH);
  const double OMEGA = s.OMEGA;
  const int far = (w.Q - kLanes + 1) * kLanes;  // from a step to Q-K+1 steps on
  V acc = {};
  for (int t = 1; t <= w.last; ++t) {
    const int k = w.at(t);
    double* z = s.WZ + k;
    double* zo = s.WZO + k;
    const double* west = z - kLanes;
    const double* east = z + kLanes;
    const double* q = s.WPACK + kFields * k;
    const double north_of_last = s.WZ[k + far];
    V W_before = V{} + s.WZ[k - far + kLanes - 1];  // south of lane 0, in every lane
#pragma GCC unroll 16
    for (int v = 0; v < kVectors; ++v) {
      const int l = W * v;
      V Wv, C, Zc, E, Nn, CE, CN, CW, CS, CO, T;
      VI keep;
      load(Wv, west + l);
      load(C, zo + l);
      load(Zc, z + l);
      load(E, east + l);
      load(Nn, east + l + 1);  // the east values one lane up: the north values
      if (v == kVectors - 1) Nn[W - 1] = north_of_last;
      const V S = __builtin_shuffle(W_before, Wv, down);
      load(CE, q + l);
      load(CN, q + kLanes + l);
      load(CW, q + 2 * kLanes + l);
      load(CS, q + 3 * kLanes + l);
      load(CO, q + 4 * kLanes + l);
      load(T, q + 5 * kLanes + l);
      load(keep, q + 6 * kLanes + l);
      const V a = CE * E + CN * Nn;
      const V b = CW * Wv + CS * S;
      const V g = ((a + b) + T) / CO;
      V phi = g;
      if constexpr (Relax) phi = (g - C) * OMEGA + C;
      raise_lanes<V, VI>(acc, (V)((VI)(phi - C) & keep));
      store(z + l, (V)(((VI)phi & keep) | ((VI)Zc & ~keep)));
      store(zo + l, phi);
      W_before = Wv;
    }
  }
  return fold_errmax(0.0, acc);
}

[[gnu::target("avx")]] double wave_gseid_avx(Storage& s) { return wave_kernel<4, false>(s); }
[[gnu::target("avx")]] double wave_sor_avx(Storage& s) { return wave_kernel<4, true>(s); }
double wave_gseid_sse2(Storage& s) { return wave_kernel<2, false>(s); }
double wave_sor_sse2(Storage& s) { return wave_kernel<2, true>(s); }

void unpack_wave(Storage& s) {
  const Wave w = wave(s.NMESH);
  for (int j = 1; j <= w.N; ++j) {
    const int k0 = w.node(0, j);
    for (int c = 1; c <= w.N; ++c) {
      s.PHI[j][c] = s.WZ[k0 + c * kLanes];
      s.OLDPHI[j][c] = s.WZO[k0 + c * kLanes];
    }
  }
}

// Small meshes: the sweeps node by node, with the source term of the call.
template <bool Relax>
double small_sweep(Storage& s) {
  const int N = s.NMESH;
  const double OMEGA = s.OMEGA;
  double ERRMAX = 0.0;
  for (int J = 1; J <= N; ++J) {
    for (int I = 1; I <= N; ++I) {
      const double a = s.CE[J][I] * s.PHI[J][I + 1] + s.CN[J][I] * s.PHI[J + 1][I];
      const double b = s.CW[J][I] * s.PHI[J][I - 1] + s.CS[J][I] * s.PHI[J - 1][I];
      const double g = ((a + b) + s.T[J][I]) / s.CO[J][I];
      const double old = s.OLDPHI[J][I];
      if constexpr (Relax)
        s.PHI[J][I] = (g - old) * OMEGA + old;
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
[[gnu::always_inline]] inline double lor_kernel(Storage& s) {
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
    const double* t = s.T[J];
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
      const V r = (T + CS * so) + CN * n;
      const V own = ((0.0 - CW * w) + CO * c) - CE * e;
      store(D + I, OMEGA * r + OMEGA1 * own);
    }
    for (; I <= N; ++I) {
      const double r = (t[I] + cs[I] * ps[I]) + cn[I] * pn[I];
      const double own = ((0.0 - cw[I] * pc[I - 1]) + co[I] * pc[I]) - ce[I] * pc[I + 1];
      D[I] = OMEGA * r + OMEGA1 * own;
    }
    // The tridiagonal solve with the row's reciprocal pivots R and ALEF.
    const double* R = s.LR[J];
    const double* ALEF = s.LALEF[J];
    BET[1] = D[1] * R[1];
    for (int i = 2; i <= N; ++i) BET[i] = (D[i] - (0.0 - cw[i]) * BET[i - 1]) * R[i];
    Vl[N] = BET[N];
    for (int i = N - 1; i >= 1; --i) Vl[i] = BET[i] - ALEF[i] * Vl[i + 1];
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
      s.ALEF[I] = s.LALEF[N][I];
    }
  }
  return fold_errmax(ERRMAX, acc);
}

[[gnu::target("avx")]] double lor_avx(Storage& s) { return lor_kernel<4>(s); }
double lor_sse2(Storage& s) { return lor_kernel<2>(s); }

}  // namespace

void allow_avx(bool allowed) { avx_allowed = allowed; }
bool avx_in_use() { return have_avx(); }

void prepare_source(Storage& s, double DELTA2) {
  const int N = s.NMESH;
  const double KEFF = s.KEFF;
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) s.T[J][I] = (DELTA2 * s.SOURCE[J][I]) / KEFF;
}

double jacobi_sweep(Storage& s, NodeArray& d) { return have_avx() ? jacobi_avx(s, d) : jacobi_sse2(s, d); }

double sum_of_squares(const NodeArray& d, int N) {
  double SUMSQ = 0.0;
  for (int J = 1; J <= N; ++J)
    for (int I = 1; I <= N; ++I) SUMSQ = SUMSQ + d[J][I] * d[J][I];
  return SUMSQ;
}

void prepare_wavefront(Storage& s) {
  if (use_wave(s.NMESH)) pack_wave(s);
}
double gseid_sweep(Storage& s) {
  if (!use_wave(s.NMESH)) return small_sweep<false>(s);
  return have_avx() ? wave_gseid_avx(s) : wave_gseid_sse2(s);
}
double sor_sweep(Storage& s) {
  if (!use_wave(s.NMESH)) return small_sweep<true>(s);
  return have_avx() ? wave_sor_avx(s) : wave_sor_sse2(s);
}
void finish_wavefront(Storage& s) {
  if (use_wave(s.NMESH)) unpack_wave(s);
}

void prepare_lines(Storage& s) {
  // The forward elimination of TDMA without its right-hand side, for every
  // row: A = 0 - CW, B = CO, C = 0 - CE.  The rows are independent; taking
  // them in the inner loop lets their pivot chains overlap.
  const int N = s.NMESH;
  for (int J = 1; J <= N; ++J) {
    s.LR[J][1] = 1.0 / s.CO[J][1];
    s.LALEF[J][1] = (0.0 - s.CE[J][1]) * s.LR[J][1];
  }
  for (int i = 2; i <= N; ++i) {
    for (int J = 1; J <= N; ++J) {
      const double P = s.CO[J][i] - (0.0 - s.CW[J][i]) * s.LALEF[J][i - 1];
      s.LR[J][i] = 1.0 / P;
      s.LALEF[J][i] = (0.0 - s.CE[J][i]) * s.LR[J][i];
    }
  }
}

double lor_sweep(Storage& s) { return have_avx() ? lor_avx(s) : lor_sse2(s); }

}  // namespace core2d::fast
