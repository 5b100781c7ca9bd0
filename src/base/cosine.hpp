// The cosine of the initial fission source, the same bits on every build.
//
// The core map takes the initial source as a cosine of the node's radius
// scaled to a quarter period, and every flux of the run carries its last bits
// on.  The C libraries differ in the last bit of cos for a few per cent of
// arguments (glibc, musl under emscripten, and glibc itself with and without
// fused multiply-add), so the program computes its own: cosine.cpp says how.
#pragma once

namespace core2d {

// cos(x).  For 0 <= x <= fl(pi/2), the only arguments a run asks for, the
// bits of glibc's cos on an x86-64 processor with fused multiply-add; a NaN
// comes back as a NaN.
double cosine(double x);

}  // namespace core2d
