// core2d::cosine: glibc's method for the arguments a run asks for,
// 0 <= x <= fl(pi/2) (a radius inside the core scaled to a quarter period),
// in the form glibc takes on an x86-64 processor with fused multiply-add:
//   - |x| < 2^-27: 1;
//   - |x| < 0.855469: from a table of sin and cos at the nearest multiple
//     X of 1/128 and short polynomials in d = x - X;
//   - up to fl(pi/2): as sin(pi/2 - x), pi/2 - x taken as a + da in two
//     doubles, by the table again, or below 0.126 by a polynomial in a.
// Each fma below is one rounding where glibc's compiled code has a fused
// multiply-add: fused_multiply_add, correctly rounded in integer arithmetic
// on every build (the C libraries' fma are not all correctly rounded: the
// Windows runtime's is not).  Everything else is IEEE double
// arithmetic, each operation rounded on its own (-ffp-contract=off).
//
// The table holds sin and cos of k/128 as a double and its remainder,
// computed here once in double-double arithmetic.  Arguments beyond pi/2
// (never asked for) are reduced by a multiple of pi/2 in triple-double and
// summed as a double-double series, which is correctly rounded; beyond 2^12
// the reduction loses accuracy.  tests/base/cosine_test.cpp holds it against
// the platform's std::cos.
#include "base/cosine.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/fused_multiply_add.hpp"

namespace core2d {
namespace {

inline double fma(double a, double b, double c) { return fused_multiply_add(a, b, c); }

struct DD {
  double hi, lo;
};

// a + b exactly, as hi + lo.
inline DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double err = (a - (s - bb)) + (b - bb);
  return {s, err};
}

// a * b exactly, as hi + lo (Dekker's product; no fused multiply-add).
inline DD two_prod(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ca = kSplit * a, cb = kSplit * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  const double p = a * b;
  const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, err};
}

inline DD add(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return two_sum(s.hi, s.lo);
}

inline DD mul(DD a, DD b) {
  DD p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return two_sum(p.hi, p.lo);
}

// The Taylor series of cos (odd = false) or sin (odd = true) at r, |r| <= pi/4,
// summed from the smallest term up.
DD series(DD r, bool odd) {
  const DD r2 = mul(r, r);
  // Terms up to r^27 / 27!: below 2^-120 of the result for |r| <= pi/4.
  constexpr int kTerms = 14;
  // Coefficients 1/n! for the even (cos) or odd (sin) powers, as
  // double-double, built exactly enough from the recurrence in DD.
  DD coef[kTerms];
  DD c{1.0, 0.0};
  int n = odd ? 1 : 0;
  for (int k = 0; k < kTerms; ++k) {
    coef[k] = c;
    // c /= (n + 1) (n + 2), with the sign flip of the series.
    const double d = static_cast<double>((n + 1) * (n + 2));
    const double q = c.hi / d;
    const DD qd = two_prod(q, d);
    const double rem = ((c.hi - qd.hi) - qd.lo + c.lo) / d;
    c = two_sum(-q, -rem);
    n += 2;
  }
  DD sum = coef[kTerms - 1];
  for (int k = kTerms - 2; k >= 0; --k) sum = add(mul(sum, r2), coef[k]);
  return odd ? mul(sum, r) : sum;
}

constexpr int kTableSize = 128;  // k/128 up to 0.99
struct Table {
  double v[4 * kTableSize];  // sin hi, sin lo, cos hi, cos lo of k/128
  Table() {
    for (int k = 0; k < kTableSize; ++k) {
      const DD x{k / 128.0, 0.0};
      const DD s = series(x, true), c = series(x, false);
      const double sh = s.hi + s.lo, ch = c.hi + c.lo;
      v[4 * k] = sh;
      v[4 * k + 1] = (s.hi - sh) + s.lo;
      v[4 * k + 2] = ch;
      v[4 * k + 3] = (c.hi - ch) + c.lo;
    }
  }
};
const Table& table() {
  static const Table t;
  return t;
}

// Adding 1.5 * 2^45 rounds a value below 1 to a multiple of 1/128; the low
// bits of the sum are that multiple's index.
constexpr double kBig = 52776558133248.0;
inline int index_of(double u) {
  std::uint64_t bits;
  std::memcpy(&bits, &u, sizeof bits);
  return static_cast<int>(static_cast<std::uint32_t>(bits)) * 4;
}

constexpr double sn3 = -1.66666666666664880952546298448555E-01, sn5 = 8.33333214285722277379541354343671E-03;
constexpr double cs2 = 4.99999999999999999999950396842453E-01, cs4 = -4.16666666666664434524222570944589E-02,
                 cs6 = 1.38888874007937613028114285595617E-03;
constexpr double s1 = -0x1.5555555555555p-3, s2 = 0.0083333333333323288, s3 = -0.00019841269834414642,
                 s4 = 2.755729806860771e-06, s5 = -2.5022014848318398e-08;
constexpr double hp0 = 1.5707963267948966, hp1 = 6.123233995736766e-17;  // pi/2 in two parts

// cos(x + dx), |x| < 0.855469.
double cos_near(double x, double dx) {
  if (x < 0) dx = -dx;
  const double u = kBig + std::fabs(x);
  x = std::fabs(x) - (u - kBig) + dx;
  const double xx = x * x;
  const double s = fma(x * xx, fma(xx, sn5, sn3), x);
  const double c = xx * fma(xx, fma(xx, cs6, cs4), cs2);
  const double* t = table().v + index_of(u);
  const double sn = t[0], ssn = t[1], cs = t[2], ccs = t[3];
  const double cor = fma(-sn, s, fma(-cs, c, fma(-s, ssn, ccs)));
  return cs + cor;
}

// sin(x + dx), |x| < 0.855469.
double sin_near(double x, double dx) {
  const double xold = x;
  if (std::fabs(x) < 0.126) {
    const double xx = x * x;
    const double poly = fma(fma(fma(fma(s5, xx, s4), xx, s3), xx, s2), xx, s1);
    const double t = fma(fma(poly, x, -(0.5 * dx)), xx, dx);
    return x + t;
  }
  if (x <= 0) dx = -dx;
  const double u = kBig + std::fabs(x);
  x = std::fabs(x) - (u - kBig);
  const double xx = x * x;
  const double s = x + fma(x * xx, fma(xx, sn5, sn3), dx);
  const double c = fma(x, dx, xx * fma(xx, fma(xx, cs6, cs4), cs2));
  const double* t = table().v + index_of(u);
  const double sn = t[0], ssn = t[1], cs = t[2], ccs = t[3];
  const double cor = fma(cs, s, fma(-sn, c, fma(s, ccs, ssn)));
  return std::copysign(sn + cor, xold);
}

// pi/2 as three doubles whose sum carries about 160 bits.
constexpr double kHalfPi1 = 1.5707963267948966;       // 0x1.921fb54442d18p+0
constexpr double kHalfPi2 = 6.123233995736766e-17;    // 0x1.1a62633145c07p-54
constexpr double kHalfPi3 = -1.4973849048591698e-33;  // -0x1.f1976b7ed8fbcp-110

// cos(a), a > pi/2: a = q pi/2 + r with |r| <= pi/4, then the series.
double cos_reduced(double a) {
  const double q = std::nearbyint(a / kHalfPi1);
  const DD p1 = two_prod(q, kHalfPi1);
  const DD p2 = two_prod(q, kHalfPi2);
  DD r{a - p1.hi, 0.0};  // exact: a and q pi/2 are close
  r = add(r, DD{-p1.lo, 0.0});
  r = add(r, DD{-p2.hi, -p2.lo});
  r = add(r, DD{-(q * kHalfPi3), 0.0});
  DD v;
  switch (static_cast<int>(std::fmod(q, 4.0))) {
    case 0: v = series(r, false); break;
    case 1: v = series(DD{-r.hi, -r.lo}, true); break;
    case 2: v = series(r, false), v = DD{-v.hi, -v.lo}; break;
    default: v = series(r, true); break;
  }
  return v.hi + v.lo;
}

}  // namespace

double cosine(double x) {
  const double a = std::fabs(x);
  if (std::isnan(x)) return x + x;
  if (std::isinf(x)) return x - x;
  if (a > hp0) return cos_reduced(a);
  if (a < 0x1p-27) return 1.0;
  if (a < 0.855469) return cos_near(x, 0.0);
  const double y = hp0 - a;
  const double r = y + hp1;
  const double dr = (y - r) + hp1;
  return sin_near(r, dr);
}

}  // namespace core2d
