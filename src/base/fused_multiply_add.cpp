#include "base/fused_multiply_add.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace core2d {

namespace {

__extension__ typedef unsigned __int128 u128;  // GCC and clang on 64-bit targets and WebAssembly

// A finite double as sign, integer significand and exponent:
// |x| = m * 2^e, with m < 2^53 (m < 2^52 for a subnormal).
struct Parts {
  bool negative;
  std::uint64_t m;
  int e;
};

Parts parts_of(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) return {negative, fraction, -1074};
  return {negative, fraction | (std::uint64_t{1} << 52), field - 1075};
}

// Index of the highest set bit of a non-zero value.
int top_bit(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 127 - __builtin_clzll(high);
  return 63 - __builtin_clzll(static_cast<std::uint64_t>(v));
}

double with_sign(bool negative, std::uint64_t magnitude_bits) {
  const std::uint64_t bits = magnitude_bits | (negative ? std::uint64_t{1} << 63 : 0);
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The place of the leading bit of both operands of the addition: 125 bits
// leave a bit of room for the carry of the sum, and put the product's 106
// bits and the addend's 53 at least 19 places above bit 0.
constexpr int kLead = 124;

}  // namespace

double fused_multiply_add(double a, double b, double c) noexcept {
  // Infinities and NaN propagate as in the plain expression; a zero factor
  // makes the product an exact zero, so the plain sum is the single rounding.
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || a == 0 || b == 0) return a * b + c;

  const Parts pa = parts_of(a), pb = parts_of(b);
  // The product exactly: p * 2^ep, up to 106 bits.
  u128 p = static_cast<u128>(pa.m) * pb.m;
  int ep = pa.e + pb.e;
  const bool p_negative = pa.negative != pb.negative;
  {
    const int shift = kLead - top_bit(p);
    p <<= shift;
    ep -= shift;
  }
  const Parts pc = parts_of(c);  // c = 0 gives q = 0: the sum is the product
  u128 q = pc.m;
  int eq = pc.e;
  if (q != 0) {
    const int shift = kLead - top_bit(q);
    q <<= shift;
    eq -= shift;
  }

  // Align the smaller operand on the larger one's exponent.  Bits shifted out
  // are kept as a sticky 1 in bit 0: a shift of 19 or more places drops only
  // bits of the smaller operand, and the sum then keeps its leading bit at
  // place 123 or higher, far above bit 0, so the rounding below decides as
  // on the exact sum; a shorter shift drops only zeros.
  auto align = [](u128& v, int places) {
    if (places <= 0) return;
    if (places >= 128) {
      v = v != 0 ? 1 : 0;
      return;
    }
    const u128 lost = v & ((u128{1} << places) - 1);
    v >>= places;
    if (lost != 0) v |= 1;
  };
  int e;
  if (q == 0) {
    e = ep;
  } else if (ep >= eq) {
    align(q, ep - eq);
    e = ep;
  } else {
    align(p, eq - ep);
    e = eq;
  }

  u128 sum;
  bool negative;
  if (q == 0 || p_negative == pc.negative) {
    sum = p + q;
    negative = p_negative;
  } else if (p >= q) {
    sum = p - q;
    negative = p_negative;
  } else {
    sum = q - p;
    negative = pc.negative;
  }
  if (sum == 0) return 0.0;  // an exact cancellation is +0 when rounding to nearest

  // sum * 2^e to 53 bits, or fewer where the result is subnormal: its last
  // kept place is 2^(top - 52) or 2^-1074, whichever is higher.
  const int top = top_bit(sum);
  const int exponent = top + e;  // of the leading bit
  const int last = exponent - 52 > -1074 ? exponent - 52 : -1074;
  const int drop = last - e;
  std::uint64_t m;
  if (drop <= 0) {
    m = static_cast<std::uint64_t>(sum << -drop);  // exact, no bit below the last place
  } else if (drop >= 128) {
    m = 0;  // below half the smallest subnormal
  } else {
    m = static_cast<std::uint64_t>(sum >> drop);
    const u128 rest = sum & ((u128{1} << drop) - 1);
    const u128 half = u128{1} << (drop - 1);
    if (rest > half || (rest == half && (m & 1) != 0)) ++m;
  }
  int last_place = last;
  if (m == (std::uint64_t{1} << 53)) {  // rounded up into the next binade
    m >>= 1;
    ++last_place;
  }
  if (m == 0) return with_sign(negative, 0);
  if (m < (std::uint64_t{1} << 52)) return with_sign(negative, m);  // subnormal (last_place is -1074)
  const int field = last_place + 1075;
  if (field >= 0x7ff) return with_sign(negative, std::uint64_t{0x7ff} << 52);  // overflow
  return with_sign(negative, (static_cast<std::uint64_t>(field) << 52) | (m & ((std::uint64_t{1} << 52) - 1)));
}

}  // namespace core2d
