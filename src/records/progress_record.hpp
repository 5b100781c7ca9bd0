// Records of the fixed form  "text" Iw "text" Ew.d  (no scale factor): the
// inner progress records, one per sweep, millions in a long run.  The form is
// read off the record's layout; a record written here has exactly the bytes
// that write_layout gives for that layout and those two values.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/layout.hpp"
#include "records/output_channel.hpp"

namespace core2d {

struct FixedRecord {
  bool valid = false;     // the layout has exactly this form
  std::string_view head;  // text before the integer field
  int iw = 0;             // integer field width
  std::string_view middle;
  int ew = 0, ed = 0;  // exponent field width and digits
};

// The form of `layout`, or an invalid form when the layout is anything else.
constexpr FixedRecord fixed_record(const Layout& layout) {
  FixedRecord f;
  if (layout.count != 4) return f;
  const Item* it = layout.items.data();
  if (it[0].kind != ItemKind::Text || it[1].kind != ItemKind::Int || it[2].kind != ItemKind::Text ||
      it[3].kind != ItemKind::Exponent)
    return f;
  f.head = it[0].text;
  f.iw = it[1].w;
  f.middle = it[2].text;
  f.ew = it[3].w;
  f.ed = it[3].d;
  f.valid = it[1].w >= 1 && it[3].w >= 1 && it[3].d >= 1 &&
            f.head.size() + f.middle.size() + static_cast<std::size_t>(f.iw + f.ew) + 2 <= OutputChannel::kCapacity;
  return f;
}

// Writes one record of a valid form with the values i and x.
void write_fixed_record(OutputChannel& out, const FixedRecord& form, std::int32_t i, double x);

// Ew.d of x with scale factor 0, into exactly w characters, as the E field of
// a layout renders it.
void render_exponent_fast(char* out, int w, int d, double x);

}  // namespace core2d
