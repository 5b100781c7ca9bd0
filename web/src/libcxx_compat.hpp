// Forced into every translation unit of the WebAssembly build (-include).
// Debian's emscripten 3.1.6 ships libc++ 13, which predates a few C++20
// library functions the sources use: std::bit_cast and
// std::make_unique_for_overwrite (the compiler has what they need), and
// std::to_chars / std::from_chars for doubles.  They are supplied here when
// the library lacks them.
//
// The number conversions go through the C library of emscripten (musl):
// printf's %.*f and %.*e give the exact decimal expansion of the double
// rounded to the requested digits (ties to even), which is what to_chars
// with a precision is defined to give; strtod rounds a decimal correctly to
// the nearest double, as from_chars does.  Only the forms the sources call
// are provided.
#pragma once

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
  requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
  return unique_ptr<T>(new T);
}
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
// Fixed or scientific notation with `precision` digits after the point.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt, int precision) {
  char buffer[400 + 350];
  if (precision < 0 || precision > 350) return {last, errc::value_too_large};
  const int n = std::snprintf(buffer, sizeof buffer, fmt == chars_format::fixed ? "%.*f" : "%.*e", precision, value);
  if (n < 0 || n >= static_cast<int>(sizeof buffer) || n > last - first) return {last, errc::value_too_large};
  std::memcpy(first, buffer, static_cast<size_t>(n));
  return {first + n, errc()};
}

// A plain decimal (optional '-', digits, optional point and digits, optional
// exponent) as the callers have already checked it.  Out of range: the
// decimal rounds to an infinity, or to zero while it has a nonzero digit.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  const size_t used = static_cast<size_t>(end - text.c_str());
  if (used == 0) return {first, errc::invalid_argument};
  bool nonzero_digit = false;
  for (size_t i = 0; i < used; ++i) {
    const char c = text[i];
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') nonzero_digit = true;
  }
  if (std::isinf(v) || (v == 0.0 && nonzero_digit)) return {first + used, errc::result_out_of_range};
  value = v;
  return {first + used, errc()};
}
#endif

}  // namespace std
