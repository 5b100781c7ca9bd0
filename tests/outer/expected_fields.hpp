// Expected field texts worked out with the C library's printf, a conversion
// path separate from the program's own renderer, for building the records a
// hand calculation predicts.  Only the cases the hand cases meet are covered:
// finite values with a two-digit exponent, zero and not-a-number.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace core2d::expected {

inline std::string pad_left(std::string text, std::size_t w) {
  if (text.size() > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

// Iw.
inline std::string I(int w, long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", v);
  return pad_left(buf, static_cast<std::size_t>(w));
}

// Fw.d; NaN is right-justified, an exact zero carries no sign.
inline std::string F(int w, int d, double v) {
  if (std::isnan(v)) return pad_left("NaN", static_cast<std::size_t>(w));
  if (v == 0) v = 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  std::string s = buf;
  // A magnitude below 1 drops its "0" when the field has no column to spare.
  if (s.size() > static_cast<std::size_t>(w) && (s.rfind("0.", 0) == 0 || s.rfind("-0.", 0) == 0))
    s.erase(s[0] == '-' ? 1 : 0, 1);
  return pad_left(s, static_cast<std::size_t>(w));
}

// E14.7 without a scale factor: 0.ddddddd E+yy.
inline std::string E14_7(double v) {
  if (std::isnan(v)) return " NaN" + std::string(10, ' ');
  if (v == 0) return " 0.0000000E+00";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6E", std::fabs(v));  // d.ddddddE+xx
  std::string m = buf;
  const std::string digits = m.substr(0, 1) + m.substr(2, 6);
  const int e = std::atoi(m.c_str() + 9) + 1;
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
  return pad_left((v < 0 ? "-0." : "0.") + digits + tail, 14);
}

// 1P E14.7: d.ddddddd E+yy.
inline std::string E14_7_1P(double v) {
  if (std::isnan(v)) return " NaN" + std::string(10, ' ');
  if (v == 0) return " 0.0000000E+00";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7E", v);
  return pad_left(buf, 14);
}

}  // namespace core2d::expected
