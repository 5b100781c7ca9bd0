// The three kinds of data field a record layout can hold, each rendered into
// exactly w characters:
//   Iw    an integer, right-justified;
//   Fw.d  a double in fixed-point form with d decimals;
//   Ew.d  a double in exponent form with d digits after the point, under the
//         scale factor k in force (0, or 1 after 1P).
// Digits come from the exact binary value, rounded to nearest with ties to
// even (std::to_chars does exactly this).  A value too wide for its field
// gives w asterisks.
#pragma once

#include <cstdint>

namespace core2d {

void render_integer(char* out, int w, std::int32_t value);
void render_fixed(char* out, int w, int d, double value);
void render_exponent(char* out, int w, int d, int k, double value);

}  // namespace core2d
