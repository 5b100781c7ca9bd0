// a * b + c with one rounding (to nearest, ties to even), computed in integer
// arithmetic: the same bits on every build, whatever the C library's fma does.
//
// The cosine of the initial source needs a correctly rounded fused
// multiply-add.  glibc's fma and musl's are correctly rounded, and so is the
// instruction of processors that have one; the fma of the MinGW-w64 runtime
// (the Windows build) is not: it sums split partial products in double
// arithmetic, and a quarter of random arguments come out one unit in the last
// place off.  This one depends on no library.
#pragma once

namespace core2d {

// The exact a * b + c rounded once to the nearest double (ties to even),
// as IEEE 754's fusedMultiplyAdd: subnormal results rounded at 2^-1074, an
// exact zero sum +0 (or -0 when a * b and c are both zeros of that sign),
// overflow to an infinity; an infinite or not-a-number argument gives what
// a * b + c gives.
double fused_multiply_add(double a, double b, double c) noexcept;

}  // namespace core2d
