#include "records/progress_record.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "records/field.hpp"

namespace core2d {

namespace {

// 10^0 .. 10^22, every one exact in a double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The d significant digits of |x| rounded to nearest, ties to even, and the
// exponent E of the form 0.DDD x 10^E, when they can be had from one scaling
// by an exact power of ten; false when the generic rendering must decide.
//
// y = |x| * 10^p (or / 10^-p) is rounded once, so it lies within half an ulp
// of the exact product; y < 10^d <= 2^30 makes that below 2^-23.  When the
// fraction of y is farther than 1e-6 from one half, the exact product rounds
// to the same integer as y does.
bool scaled_digits(double x, int d, std::uint64_t& digits, int& E) {
  if (d > 9) return false;
  const double ax = std::fabs(x);
  if (!(ax >= 1e-280 && ax <= 1e280)) return false;
  const int e2 = static_cast<int>((std::bit_cast<std::uint64_t>(ax) >> 52) & 0x7ff) - 1023;
  int e10 = (e2 * 78913) >> 18;  // floor(e2 * log10(2)): the exponent of ax, or one less
  const double lo = kPow10[d - 1], hi = kPow10[d];
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int p = d - 1 - e10;
    if (p > 22 || p < -22) return false;
    const double y = p >= 0 ? ax * kPow10[p] : ax / kPow10[-p];
    if (y < lo) {
      --e10;
      continue;
    }
    if (y >= hi) {
      ++e10;
      continue;
    }
    const double whole = std::floor(y);
    const double fraction = y - whole;
    if (std::fabs(fraction - 0.5) <= 1e-6) return false;
    digits = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    E = d - p;
    if (digits == static_cast<std::uint64_t>(hi)) {
      digits /= 10;
      ++E;
    }
    return true;
  }
  return false;
}

}  // namespace

void render_exponent_fast(char* out, int w, int d, double x) {
  std::uint64_t digits = 0;
  int E = 0;
  // Zero, NaN, the infinities and the values that need more care go the
  // generic way.
  if (x == 0.0 || !std::isfinite(x) || !scaled_digits(x, d, digits, E) || E > 99 || E < -99) {
    render_exponent(out, w, d, 0, x);
    return;
  }
  const bool negative = x < 0;
  // [-][0].DDDDDDDE+XX
  const int body = 1 + d + 4;
  const int sign = negative ? 1 : 0;
  if (sign + body > w) {
    render_exponent(out, w, d, 0, x);
    return;
  }
  const bool zero_digit = sign + body < w;
  const int len = sign + body + (zero_digit ? 1 : 0);
  char* p = out;
  std::memset(p, ' ', static_cast<std::size_t>(w - len));
  p += w - len;
  if (negative) *p++ = '-';
  if (zero_digit) *p++ = '0';
  *p++ = '.';
  for (int i = d - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  p += d;
  const int magnitude = E < 0 ? -E : E;
  *p++ = 'E';
  *p++ = E < 0 ? '-' : '+';
  *p++ = static_cast<char>('0' + magnitude / 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
}

void write_fixed_record(OutputChannel& out, const FixedRecord& form, std::int32_t i, double x) {
  const std::size_t n = form.head.size() + form.middle.size() + static_cast<std::size_t>(form.iw + form.ew) + 2;
  char* p = out.reserve(n);
  std::memcpy(p, form.head.data(), form.head.size());
  p += form.head.size();
  render_integer(p, form.iw, i);
  p += form.iw;
  std::memcpy(p, form.middle.data(), form.middle.size());
  p += form.middle.size();
  render_exponent_fast(p, form.ew, form.ed, x);
  p += form.ew;
  p[0] = '\r';
  p[1] = '\n';
  out.commit(n);
}

}  // namespace core2d
