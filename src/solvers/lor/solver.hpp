// Line over-relaxation, with the tridiagonal line solve: its solver on the fast sweeps and on the plain reference sweeps,
// both in the frame of inner_frame.hpp (`cap` is the internal iteration
// cap, which only tests set to anything but the default), and its plain
// sweep (plain_sweeps.hpp).
#pragma once

#include <cstdint>

#include "model/storage.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/inner_report.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

// Each row of constant J solved at once by TDMA.
void LOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);

// Thomas algorithm for A(i)*V(i-1) + B(i)*V(i) + C(i)*V(i+1) = D(i), i = 1..NEQ,
// on vectors indexed 1..NDIM (entry 0 of each pointer is not used).  One
// division per row: the reciprocal of the pivot.
void TDMA(const double* A, const double* B, const double* C, const double* D, double* V, double* ALEF,
          double* BET, const std::int32_t& NEQ, const std::int32_t& NDIM);

namespace plain {
// Per row, the line system in s.A..s.D, TDMA, store.
double lor_sweep(Storage& s, double DELTA2);
void LOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);
}  // namespace plain

}  // namespace core2d
