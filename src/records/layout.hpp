// Record layouts: a sequence of edit items, written in the usual notation
//   "text"   the characters between the quotes, exactly
//   nX       move n columns right (blanks only if something follows)
//   /        end the record; what follows goes into a new one
//   n( ... ) the items inside, n times over
//   kP       scale factor k for the E fields that follow
//   Iw, Fw.d, Ew.d   data fields (see field.hpp)
// A layout is parsed at compile time from its notation, so a malformed layout
// does not build.  Writing one against a list of values follows the usual
// rules: a data field with no value left ends the write (texts and slashes
// before it still count); values left at the final parenthesis start a new
// record and resume at the last top-level group (or at the beginning).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace core2d {

class OutputChannel;

enum class ItemKind : std::uint8_t { Text, Skip, Slash, Open, Close, Scale, Int, Fixed, Exponent };

struct Item {
  ItemKind kind{};
  int n = 0;  // Skip: columns; Open: repeat count; Close: index of its Open; Scale: k
  int w = 0;  // field width
  int d = 0;  // digits after the point
  std::string_view text;
};

struct Layout {
  static constexpr int kMaxItems = 24;
  std::array<Item, kMaxItems> items{};
  int count = 0;
  int revert = 0;  // where processing resumes when values remain at the end
  bool has_data = false;
};

namespace layout_detail {

// Reaching this in a constant expression makes the build fail.
inline void malformed_layout() {}

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr int number(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !digit(s[i])) malformed_layout();
  int v = 0;
  while (i < s.size() && digit(s[i])) v = v * 10 + (s[i++] - '0');
  return v;
}

}  // namespace layout_detail

consteval Layout layout(std::string_view s) {
  using namespace layout_detail;
  Layout L;
  int open_stack[4] = {};
  int depth = 0;
  std::size_t i = 0;
  auto add = [&L](Item it) {
    if (L.count == Layout::kMaxItems) malformed_layout();
    L.items[static_cast<std::size_t>(L.count++)] = it;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ') {
      ++i;
    } else if (c == '"') {
      std::size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) malformed_layout();
      add({ItemKind::Text, 0, 0, 0, s.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else if (c == '/') {
      add({ItemKind::Slash, 0, 0, 0, {}});
      ++i;
    } else if (c == ')') {
      if (depth == 0) malformed_layout();
      add({ItemKind::Close, open_stack[--depth], 0, 0, {}});
      ++i;
    } else if (c == 'I' || c == 'F' || c == 'E') {
      ++i;
      int w = number(s, i);
      int d = 0;
      if (c != 'I') {
        if (i >= s.size() || s[i] != '.') malformed_layout();
        ++i;
        d = number(s, i);
      }
      add({c == 'I' ? ItemKind::Int : c == 'F' ? ItemKind::Fixed : ItemKind::Exponent, 0, w, d, {}});
      L.has_data = true;
    } else if (digit(c)) {
      int n = number(s, i);
      if (i >= s.size()) malformed_layout();
      if (s[i] == 'X') {
        add({ItemKind::Skip, n, 0, 0, {}});
      } else if (s[i] == 'P') {
        add({ItemKind::Scale, n, 0, 0, {}});
      } else if (s[i] == '(') {
        if (depth == 4) malformed_layout();
        if (depth == 0) L.revert = L.count;
        open_stack[depth++] = L.count;
        add({ItemKind::Open, n, 0, 0, {}});
      } else {
        malformed_layout();
      }
      ++i;
    } else {
      malformed_layout();
    }
  }
  if (depth != 0) malformed_layout();
  return L;
}

// One value of a write: a 32-bit integer or a double.
struct Value {
  Value(std::int32_t i) : is_int(true), i(i) {}  // NOLINT: implicit on purpose
  Value(double d) : is_int(false), d(d) {}      // NOLINT: implicit on purpose
  bool is_int;
  std::int32_t i = 0;
  double d = 0.0;
};

// Writes the records that `layout` makes of `values`.
void write_layout(OutputChannel& out, const Layout& layout, std::span<const Value> values);
inline void write_layout(OutputChannel& out, const Layout& layout, std::initializer_list<Value> values) {
  write_layout(out, layout, std::span<const Value>(values.begin(), values.size()));
}

}  // namespace core2d
