#include "records/field.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace core2d {

namespace {

// Widest text any field builds before justification: a sign, up to 309
// integer digits of a double, the point and the decimals.
constexpr int kScratch = 400;

void asterisks(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// Puts `text` of length n right-justified in a field of w columns, or
// asterisks when it does not fit.
void right_justify(char* out, int w, const char* text, int n) {
  if (n > w) {
    asterisks(out, w);
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(w - n));
  std::memcpy(out + (w - n), text, static_cast<std::size_t>(n));
}

// NaN and the infinities in an F field: right-justified; Inf replaces
// Infinity when the field is narrower than the sign plus eight columns.
void render_fixed_special(char* out, int w, double value) {
  if (std::isnan(value)) {
    right_justify(out, w, "NaN", 3);
    return;
  }
  const bool negative = value < 0;
  const int sign = negative ? 1 : 0;
  if (w >= sign + 8)
    right_justify(out, w, negative ? "-Infinity" : "Infinity", sign + 8);
  else
    right_justify(out, w, negative ? "-Inf" : "Inf", sign + 3);
}

// NaN and the infinities in an E field: the text starts in the field's second
// column and blanks fill it to the end.
void render_exponent_special(char* out, int w, double value) {
  const char* text = std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
  int n = static_cast<int>(std::strlen(text));
  if (n + 1 > w && !std::isnan(value)) {
    text = value < 0 ? "-Inf" : "Inf";
    n = static_cast<int>(std::strlen(text));
  }
  if (n + 1 > w) {
    asterisks(out, w);
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(w));
  std::memcpy(out + 1, text, static_cast<std::size_t>(n));
}

}  // namespace

void render_integer(char* out, int w, std::int32_t value) {
  char text[16];
  auto r = std::to_chars(text, text + sizeof text, value);
  right_justify(out, w, text, static_cast<int>(r.ptr - text));
}

void render_fixed(char* out, int w, int d, double value) {
  if (!std::isfinite(value)) {
    render_fixed_special(out, w, value);
    return;
  }
  // An exact zero of either sign is written without a minus sign.  Any other
  // negative value keeps its sign, even when it rounds to zero.
  const bool negative = std::signbit(value) && value != 0.0;
  char digits[kScratch];
  auto r = std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::fixed, d);
  const char* body = digits;
  int n = static_cast<int>(r.ptr - digits);
  // Below 1 there are no integer digits; the "0" comes back only when the
  // field has a column to spare after the sign.
  const int sign = negative ? 1 : 0;
  if (n > 1 && body[0] == '0' && body[1] == '.' && sign + n > w) {
    ++body;
    --n;
  }
  char text[kScratch + 2];
  int t = 0;
  if (negative) text[t++] = '-';
  std::memcpy(text + t, body, static_cast<std::size_t>(n));
  t += n;
  if (d == 0) text[t++] = '.';  // Fw.0 still shows the point
  right_justify(out, w, text, t);
}

void render_exponent(char* out, int w, int d, int k, double value) {
  if (!std::isfinite(value)) {
    render_exponent_special(out, w, value);
    return;
  }
  char text[48];
  int t = 0;
  const bool negative = std::signbit(value) && value != 0.0;
  if (negative) text[t++] = '-';
  const int mantissa_start = t;
  int exponent = 0;  // the exponent written, e - k
  if (value == 0.0) {
    // Zero always takes the k = 0 form: .000...0E+00.
    text[t++] = '.';
    std::memset(text + t, '0', static_cast<std::size_t>(d));
    t += d;
  } else {
    // d significant digits for k = 0, d + 1 for k = 1; to_chars gives them
    // as D.DDDe+X, the value being 0.DDDD x 10^(X+1).
    const int significant = (k == 1) ? d + 1 : d;
    char sci[48];
    auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific,
                           significant - 1);
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(r.ptr - sci)));
    // The exponent runs from after the 'e' to the end of what to_chars wrote
    // (the buffer is not NUL-terminated).
    const char* x_begin = e + 1;
    if (*x_begin == '+') ++x_begin;
    int x = 0;
    std::from_chars(x_begin, r.ptr, x);
    char mantissa_digits[32];
    int m = 0;
    for (const char* p = sci; p != e; ++p)
      if (*p != '.') mantissa_digits[m++] = *p;
    if (k == 1) {
      text[t++] = mantissa_digits[0];
      text[t++] = '.';
      std::memcpy(text + t, mantissa_digits + 1, static_cast<std::size_t>(m - 1));
      t += m - 1;
    } else {
      text[t++] = '.';
      std::memcpy(text + t, mantissa_digits, static_cast<std::size_t>(m));
      t += m;
    }
    exponent = (x + 1) - k;
  }
  const int magnitude = std::abs(exponent);
  if (magnitude <= 99) {
    text[t++] = 'E';
    text[t++] = exponent < 0 ? '-' : '+';
    text[t++] = static_cast<char>('0' + magnitude / 10);
    text[t++] = static_cast<char>('0' + magnitude % 10);
  } else if (magnitude <= 999) {
    text[t++] = exponent < 0 ? '-' : '+';
    text[t++] = static_cast<char>('0' + magnitude / 100);
    text[t++] = static_cast<char>('0' + magnitude / 10 % 10);
    text[t++] = static_cast<char>('0' + magnitude % 10);
  } else {
    asterisks(out, w);
    return;
  }
  // The "0" before the point of the k = 0 form, when a column is to spare.
  if (text[mantissa_start] == '.' && t < w) {
    std::memmove(text + mantissa_start + 1, text + mantissa_start, static_cast<std::size_t>(t - mantissa_start));
    text[mantissa_start] = '0';
    ++t;
  }
  right_justify(out, w, text, t);
}

}  // namespace core2d
