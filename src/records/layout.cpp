#include "records/layout.hpp"

#include <cstring>

#include "records/field.hpp"
#include "records/output_channel.hpp"

namespace core2d {

namespace {

// A double handed to an I field is written only when it converts to a 32-bit
// integer (truncated); otherwise the field overflows.
bool fits_int32(double d) { return d > -2147483649.0 && d < 2147483648.0; }

}  // namespace

void write_layout(OutputChannel& out, const Layout& L, std::span<const Value> values) {
  std::size_t next = 0;  // the next value to write
  int k = 0;             // scale factor for E fields
  int pending = 0;       // columns passed over by nX, blank once something follows
  int remaining[Layout::kMaxItems] = {};  // repeats left, per group opening
  auto blanks = [&] {
    if (pending > 0) {
      char* p = out.reserve(static_cast<std::size_t>(pending));
      std::memset(p, ' ', static_cast<std::size_t>(pending));
      out.commit(static_cast<std::size_t>(pending));
      pending = 0;
    }
  };
  auto end_record = [&] {
    out.end_record();
    pending = 0;
  };
  int idx = 0;
  for (;;) {
    if (idx == L.count) {
      // The final parenthesis: a new record for the values that remain,
      // resuming at the last top-level group.
      end_record();
      if (next < values.size() && L.has_data) {
        idx = L.revert;
        continue;
      }
      return;
    }
    const Item& it = L.items[static_cast<std::size_t>(idx)];
    switch (it.kind) {
      case ItemKind::Text:
        blanks();
        out.put(it.text);
        break;
      case ItemKind::Skip:
        pending += it.n;
        break;
      case ItemKind::Slash:
        end_record();
        break;
      case ItemKind::Scale:
        k = it.n;
        break;
      case ItemKind::Open:
        remaining[idx] = it.n;
        break;
      case ItemKind::Close:
        if (--remaining[it.n] > 0) {
          idx = it.n + 1;
          continue;
        }
        break;
      case ItemKind::Int:
      case ItemKind::Fixed:
      case ItemKind::Exponent: {
        if (next == values.size()) {
          end_record();
          return;
        }
        const Value& v = values[next++];
        blanks();
        char* p = out.reserve(static_cast<std::size_t>(it.w));
        if (it.kind == ItemKind::Int && !v.is_int && !fits_int32(v.d))
          std::memset(p, '*', static_cast<std::size_t>(it.w));
        else if (it.kind == ItemKind::Int)
          render_integer(p, it.w, v.is_int ? v.i : static_cast<std::int32_t>(v.d));
        else if (it.kind == ItemKind::Fixed)
          render_fixed(p, it.w, it.d, v.is_int ? v.i : v.d);
        else
          render_exponent(p, it.w, it.d, k, v.is_int ? v.i : v.d);
        out.commit(static_cast<std::size_t>(it.w));
        break;
      }
    }
    ++idx;
  }
}

}  // namespace core2d
