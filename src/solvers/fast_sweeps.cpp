#include "solvers/fast_sweeps.hpp"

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

bool have_avx() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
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
// The rows are taken in bands of K = W*M rows, from the south.  Within a band,
// row r (0..K-1) is one column behind row r-1: at step st it updates column
// c = st - r.  Its west neighbour (c-1) was updated by itself at step st-1,
// its south neighbour (c, r-1) by row r-1 at step st-1 (or, for r = 0, by the
// band below), and its east (c+1) and north (c, r+1) neighbours are not yet
// updated: exactly the values a node sees in the sweep J outer, I inner.  The
// nodes of one step are independent, so they are computed together: vector v
// (0..M-1) holds in lane l the row r = l*M + v.  Then the west value of each
// lane is the lane's own result of the previous step, the south value that of
// the same lane of vector v-1, and the north value of vector v is the east
// value that vector v+1 loads in the same step.
//
// The first K and the last K-1 steps of a band, where some lanes fall outside
// the mesh, take every neighbour from memory and store only the lanes on the
// mesh; so does a band that is not full.  The coefficients and the source
// term are packed once per call in the order the steps read them.

constexpr int kRow = kStride;  // distance between rows in a node array

template <int W>
constexpr int kBandVectors = 0;
template <>
constexpr int kBandVectors<2> = 8;  // 16 rows in flight

// Calls f(J0, M, rows) for every band: full bands of W*M rows, then one band
// for the remaining rows with as many vectors as they need.
template <int W, class F>
void for_each_band(int N, F&& f) {
  constexpr int M = kBandVectors<W>;
  constexpr int K = W * M;
  int J0 = 1;
  for (; J0 + K - 1 <= N; J0 += K) f(J0, M, K);
  if (J0 <= N) {
    const int rows = N - J0 + 1;
    f(J0, (rows + W - 1) / W, rows);
  }
}

// The six packed vectors of one step and vector: CE, CN, CW, CS, CO, T.
template <int W>
void pack_wavefront(Storage& s) {
  const int N = s.NMESH;
  double* out = s.PACK;
  for_each_band<W>(N, [&](int J0, int M, int rows) {
    const int K = W * M;
    for (int st = 1; st <= N + K - 1; ++st) {
      for (int v = 0; v < M; ++v) {
        const NodeArray* fields[6] = {&s.CE, &s.CN, &s.CW, &s.CS, &s.CO, &s.T};
        for (int f = 0; f < 6; ++f) {
          for (int l = 0; l < W; ++l) {
            const int r = l * M + v;
            const int c = st - r;
            const bool on_mesh = r < rows && c >= 1 && c <= N;
            // Lanes off the mesh compute a harmless 0/1 that is never stored.
            *out++ = on_mesh ? (*fields[f])[J0 + r][c] : (f == 4 ? 1.0 : 0.0);
          }
        }
      }
    }
  });
}

template <int W, int M, bool Relax>
[[gnu::always_inline]] inline const double* sweep_band(Storage& s, int J0, int rows, const double* pack,
                                                       double OMEGA, typename Vec<W>::D& acc) {
  using V = typename Vec<W>::D;
  using VI = typename Vec<W>::I;
  constexpr int K = W * M;
  constexpr int kLane = M * kRow - M;  // lane l+1 is M rows up and M columns back
  constexpr int kPack = 6 * W;
  const int N = s.NMESH;
  double* P = &s.PHI[0][0];
  double* O = &s.OLDPHI[0][0];
  V R[M];  // each vector's results of the previous step

  // One step with every neighbour from memory; lanes off the mesh are computed
  // on a clamped position and not stored.
  auto memory_step = [&](int st) {
    for (int v = 0; v < M; ++v) {
      V e, n, w, so, c;
      VI keep;
      int at[W];
      bool on_mesh[W];
      for (int l = 0; l < W; ++l) {
        const int r = l * M + v;
        const int c0 = st - r;
        on_mesh[l] = r < rows && c0 >= 1 && c0 <= N;
        const int row = r < rows ? J0 + r : J0 + rows - 1;
        const int col = c0 < 1 ? 1 : (c0 > N ? N : c0);
        const int k = row * kRow + col;
        at[l] = k;
        e[l] = P[k + 1];
        n[l] = P[k + kRow];
        w[l] = P[k - 1];
        so[l] = P[k - kRow];
        c[l] = O[k];
        keep[l] = on_mesh[l] ? -1 : 0;
      }
      V CE, CN, CW, CS, CO, T;
      const double* q = pack + v * kPack;
      load(CE, q);
      load(CN, q + W);
      load(CW, q + 2 * W);
      load(CS, q + 3 * W);
      load(CO, q + 4 * W);
      load(T, q + 5 * W);
      const V a = CE * e + CN * n;
      const V b = CW * w + CS * so;
      const V g = ((a + b) + T) / CO;
      V phi = g;
      if constexpr (Relax) phi = (g - c) * OMEGA + c;
      const V d = (V)((VI)(phi - c) & keep);
      raise_lanes<V, VI>(acc, d);
      R[v] = phi;
      for (int l = 0; l < W; ++l) {
        if (on_mesh[l]) {
          P[at[l]] = phi[l];
          O[at[l]] = phi[l];
        }
      }
    }
    pack += M * kPack;
  };

  // One step with every lane on the mesh: west and south values come from the
  // previous step's results, the north value from the east value of the
  // vector above.  Vectors go from M-1 down so R[v-1] still holds the
  // previous step when vector v reads it.
  auto register_step = [&](int st) {
    V east_above = {};
#pragma GCC unroll 16
    for (int v = M - 1; v >= 0; --v) {
      const int k = (J0 + v) * kRow + (st - v);
      V e, c, n, so;
      for (int l = 0; l < W; ++l) {
        e[l] = P[k + l * kLane + 1];
        c[l] = O[k + l * kLane];
      }
      if (v == M - 1) {
        for (int l = 0; l < W; ++l) n[l] = P[k + l * kLane + kRow];
      } else {
        n = east_above;
      }
      if (v == 0) {
        for (int l = 0; l < W; ++l) so[l] = P[k + l * kLane - kRow];
      } else {
        so = R[v - 1];
      }
      V CE, CN, CW, CS, CO, T;
      const double* q = pack + v * kPack;
      load(CE, q);
      load(CN, q + W);
      load(CW, q + 2 * W);
      load(CS, q + 3 * W);
      load(CO, q + 4 * W);
      load(T, q + 5 * W);
      const V a = CE * e + CN * n;
      const V b = CW * R[v] + CS * so;
      const V g = ((a + b) + T) / CO;
      V phi = g;
      if constexpr (Relax) phi = (g - c) * OMEGA + c;
      raise_lanes<V, VI>(acc, phi - c);
      R[v] = phi;
      for (int l = 0; l < W; ++l) {
        P[k + l * kLane] = phi[l];
        O[k + l * kLane] = phi[l];
      }
      east_above = e;
    }
    pack += M * kPack;
  };

  const int last = N + K - 1;
  if (rows == K) {
    for (int st = 1; st <= K; ++st) memory_step(st);
    for (int st = K + 1; st <= N; ++st) register_step(st);
    for (int st = N + 1; st <= last; ++st) memory_step(st);
  } else {
    for (int st = 1; st <= last; ++st) memory_step(st);
  }
  return pack;
}

template <int W, bool Relax, int M = kBandVectors<W>>
[[gnu::always_inline]] inline const double* sweep_band_any(Storage& s, int J0, int m, int rows, const double* pack,
                                                           double OMEGA, typename Vec<W>::D& acc) {
  if constexpr (M == 1) {
    return sweep_band<W, 1, Relax>(s, J0, rows, pack, OMEGA, acc);
  } else {
    if (m == M) return sweep_band<W, M, Relax>(s, J0, rows, pack, OMEGA, acc);
    return sweep_band_any<W, Relax, M - 1>(s, J0, m, rows, pack, OMEGA, acc);
  }
}

template <int W, bool Relax>
double wavefront_sweep(Storage& s) {
  typename Vec<W>::D acc = {};
  const double* pack = s.PACK;
  const double OMEGA = s.OMEGA;
  for_each_band<W>(s.NMESH, [&](int J0, int m, int rows) {
    pack = sweep_band_any<W, Relax>(s, J0, m, rows, pack, OMEGA, acc);
  });
  return fold_errmax(0.0, acc);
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

void prepare_wavefront(Storage& s) { pack_wavefront<2>(s); }
double gseid_sweep(Storage& s) { return wavefront_sweep<2, false>(s); }
double sor_sweep(Storage& s) { return wavefront_sweep<2, true>(s); }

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
