#include "records/free_form.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace core2d {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_blank(int c) { return c == ' ' || c == '\t' || c == InputChannel::kEndOfRecord; }
constexpr bool ends_value(int c) {
  return is_blank(c) || c == ',' || c == '/' || c == InputChannel::kEndOfFile;
}

// A value longer than this is no number any deck holds; it is reported as
// unreadable instead of being gathered without limit.
constexpr std::size_t kMaxValueLength = 4096;

// For a well-formed decimal that from_chars found out of range: true when it
// is tiny (it underflowed), false when it is huge (it overflowed).  Writing it
// as 0.d1d2... x 10^(P + exponent) with d1 the first non-zero digit, the
// sign of P + exponent decides.
bool below_smallest_double(std::string_view s) {
  std::size_t i = (s.front() == '-' || s.front() == '+') ? 1 : 0;
  long long P = 0;
  while (i < s.size() && s[i] == '0') ++i;          // leading zeros
  while (i < s.size() && is_digit(s[i])) ++i, ++P;  // significant integer digits
  if (P == 0 && i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] == '0'; ++i) --P;  // zeros after the point
  }
  long long exponent = 0;
  std::size_t e = s.find('e');
  if (e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
    if (negative) exponent = -exponent;
  }
  return P + exponent <= 0;
}

}  // namespace

bool parse_integer(std::string_view text, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string_view digits = text.substr(i);
  if (digits.empty()) return false;
  for (char c : digits)
    if (!is_digit(c)) return false;
  // Digits and sign are gathered in 64 bits so that -2147483648 is accepted.
  std::int64_t magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 2147483648LL) return false;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > 2147483647LL) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

bool parse_double(std::string_view text, double& out) {
  // Check the form first; from_chars would accept "inf", "nan" and hex digits.
  std::string plain;
  plain.reserve(text.size());
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  std::size_t mantissa_digits = 0;
  while (i < text.size() && is_digit(text[i])) plain += text[i++], ++mantissa_digits;
  if (i < text.size() && text[i] == '.') {
    plain += text[i++];
    while (i < text.size() && is_digit(text[i])) plain += text[i++], ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (i < text.size()) {
    char e = text[i];
    if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) plain += text[i++], ++exponent_digits;
    if (exponent_digits == 0 || i != text.size()) return false;
  }
  // from_chars takes no leading '+'.
  std::string_view s(plain);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0.0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (end != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double: the value underflows to a zero of its sign, as
    // the arithmetic would give.  Too large stays unreadable.
    if (!below_smallest_double(s)) return false;
    value = (s.front() == '-') ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  out = value;
  return true;
}

bool Destination::assign(std::string_view text) const {
  if (int_ != nullptr) return parse_integer(text, *int_);
  return parse_double(text, *double_);
}

bool FreeFormRead::next(const Destination& dest) {
  in_.set_value(++count_);
  if (ended_) return false;
  if (nulls_ > 0) {
    --nulls_;
    return false;
  }
  if (copies_ > 0) {
    --copies_;
    if (!dest.assign(repeated_)) stop_bad_value(in_.name(), repeated_);
    return true;
  }
  for (;;) {
    int c = in_.peek();
    if (c == InputChannel::kEndOfFile) stop_end_of_file(in_.name_at_end());
    if (is_blank(c)) {
      in_.get();
      continue;
    }
    if (c == ',') {
      in_.get();
      // A comma that follows a value closes it; any other comma stands for a
      // null value, which leaves its destination as it was.
      bool null_value = !separator_owed_;
      separator_owed_ = false;
      if (null_value) return false;
      continue;
    }
    if (c == '/') {
      in_.get();
      ended_ = true;
      return false;
    }
    break;
  }
  token_.clear();
  while (!ends_value(in_.peek())) {
    if (token_.size() == kMaxValueLength) stop_bad_value(in_.name(), token_);
    token_ += static_cast<char>(in_.get());
  }
  separator_owed_ = true;
  std::string_view value(token_);
  std::size_t star = value.find('*');
  if (star == std::string_view::npos) {
    if (!dest.assign(value)) stop_bad_value(in_.name(), value);
    return true;
  }
  // r*v or r*: r is a positive integer written without a sign.
  std::string_view count = value.substr(0, star);
  std::int32_t r = 0;
  if (count.empty() || !is_digit(count.front()) || !parse_integer(count, r) || r <= 0)
    stop_bad_value(in_.name(), value);
  repeated_.assign(value.substr(star + 1));
  if (repeated_.empty()) {
    nulls_ = r - 1;
    return false;
  }
  copies_ = r - 1;
  if (!dest.assign(repeated_)) stop_bad_value(in_.name(), value);
  return true;
}

void FreeFormRead::finish(std::string* rest) {
  // The rest of the current record is passed over: the next read starts on
  // the next record.
  in_.skip_record(ended_ ? nullptr : rest);
}

void read_free_form(InputChannel& in, std::span<const Destination> dest, std::string* rest) {
  FreeFormRead read(in);
  for (const Destination& d : dest) read.next(d);
  read.finish(rest);
}

}  // namespace core2d
