// Record layouts: a sequence of edit items, written in the usual notation
//   "text"   the characters between the quotes, exactly
//   nX       move n columns right (blanks only if something follows)
//   /        end the record; what follows goes into a new one
//   n( ... ) the items inside, n times over
//   kP       scale factor k for the E fields that follow
//   Iw, Fw.d, Ew.d   data fields (see field.hpp)
// A layout is parsed at compile time from its notation, so a malformed layout
// does not build (the error names the fault), and write_record checks at
// compile time that a record is written with as many items, of the right
// kinds, as its layout takes.  Writing one against a list of values follows the usual
// rules: a data field with no value left ends the write (texts and slashes
// before it still count); values left at the final parenthesis start a new
// record and resume at the last top-level group (or at the beginning).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>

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

// Reaching one of these in a constant expression makes the build fail, and
// the compiler's message names the function, which names the fault.
inline void layout_has_an_unterminated_text() {}
inline void layout_has_a_close_without_open() {}
inline void layout_nests_groups_more_than_four_deep() {}
inline void layout_has_an_unclosed_group() {}
inline void layout_has_too_many_items() {}
inline void layout_expects_a_number_here() {}
inline void layout_expects_a_decimal_point_in_F_or_E() {}
inline void layout_count_must_precede_X_P_or_group() {}
inline void layout_has_an_unknown_character() {}

constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr int number(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !digit(s[i])) layout_expects_a_number_here();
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
    if (L.count == Layout::kMaxItems) layout_has_too_many_items();
    L.items[static_cast<std::size_t>(L.count++)] = it;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ') {
      ++i;
    } else if (c == '"') {
      std::size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) layout_has_an_unterminated_text();
      add({ItemKind::Text, 0, 0, 0, s.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else if (c == '/') {
      add({ItemKind::Slash, 0, 0, 0, {}});
      ++i;
    } else if (c == ')') {
      if (depth == 0) layout_has_a_close_without_open();
      add({ItemKind::Close, open_stack[--depth], 0, 0, {}});
      ++i;
    } else if (c == 'I' || c == 'F' || c == 'E') {
      ++i;
      int w = number(s, i);
      int d = 0;
      if (c != 'I') {
        if (i >= s.size() || s[i] != '.') layout_expects_a_decimal_point_in_F_or_E();
        ++i;
        d = number(s, i);
      }
      add({c == 'I' ? ItemKind::Int : c == 'F' ? ItemKind::Fixed : ItemKind::Exponent, 0, w, d, {}});
      L.has_data = true;
    } else if (digit(c)) {
      int n = number(s, i);
      if (i >= s.size()) layout_count_must_precede_X_P_or_group();
      if (s[i] == 'X') {
        add({ItemKind::Skip, n, 0, 0, {}});
      } else if (s[i] == 'P') {
        add({ItemKind::Scale, n, 0, 0, {}});
      } else if (s[i] == '(') {
        if (depth == 4) layout_nests_groups_more_than_four_deep();
        if (depth == 0) L.revert = L.count;
        open_stack[depth++] = L.count;
        add({ItemKind::Open, n, 0, 0, {}});
      } else {
        layout_count_must_precede_X_P_or_group();
      }
      ++i;
    } else {
      layout_has_an_unknown_character();
    }
  }
  if (depth != 0) layout_has_an_unclosed_group();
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

// The values one record of `L` takes: its data fields with every group
// repeated its count of times.  `kinds` lists them in order (Int, Fixed or
// Exponent); values beyond them would start further records of the layout.
struct LayoutTakes {
  static constexpr int kMax = 64;
  std::array<ItemKind, kMax> kinds{};
  int count = 0;
};

constexpr LayoutTakes layout_takes(const Layout& L) {
  LayoutTakes t;
  // Expand groups by recursion over the item list.
  struct Walk {
    const Layout& L;
    LayoutTakes& t;
    constexpr int group(int idx, int end) {
      while (idx < end) {
        const Item& it = L.items[static_cast<std::size_t>(idx)];
        if (it.kind == ItemKind::Open) {
          int close = idx + 1;
          while (!(L.items[static_cast<std::size_t>(close)].kind == ItemKind::Close &&
                   L.items[static_cast<std::size_t>(close)].n == idx))
            ++close;
          for (int r = 0; r < it.n; ++r) group(idx + 1, close);
          idx = close + 1;
          continue;
        }
        if (it.kind == ItemKind::Int || it.kind == ItemKind::Fixed || it.kind == ItemKind::Exponent) {
          if (t.count == LayoutTakes::kMax) layout_detail::layout_has_too_many_items();
          t.kinds[static_cast<std::size_t>(t.count++)] = it.kind;
        }
        ++idx;
      }
      return idx;
    }
  } walk{L, t};
  walk.group(0, L.count);
  return t;
}

// Whether a record of `L` takes exactly the values of types Args..., an
// std::int32_t for each I field and a double for each F or E field.
template <class... Args>
constexpr bool layout_accepts(const Layout& L) {
  const LayoutTakes t = layout_takes(L);
  if (t.count != static_cast<int>(sizeof...(Args))) return false;
  constexpr bool is_int[] = {std::is_same_v<Args, std::int32_t>..., false};
  constexpr bool is_double[] = {std::is_same_v<Args, double>..., false};
  for (std::size_t k = 0; k < sizeof...(Args); ++k) {
    if (t.kinds[k] == ItemKind::Int ? !is_int[k] : !is_double[k]) return false;
  }
  return true;
}

// Writes one record of the layout `L` (a constexpr Layout of static storage)
// with `values`; it does not compile unless the values match the layout's
// fields in number and kind.
template <const Layout& L, class... Args>
void write_record(OutputChannel& out, Args... values) {
  static_assert(layout_accepts<Args...>(L),
                "the values do not match the layout: one std::int32_t per I field, one double per F or E field");
  write_layout(out, L, {Value(values)...});
}

}  // namespace core2d
