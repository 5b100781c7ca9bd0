// The four inner solvers, all in the frame of inner_frame.hpp, and the
// tridiagonal line solve.  `w` is the run's working storage of the fast
// sweeps; `cap` is the internal iteration cap, which only tests set to
// anything but the default.
#pragma once

#include <cstdint>

#include "model/storage.hpp"
#include "solvers/inner_report.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

// Point Jacobi; SPRAD receives the spectral-radius estimate of its last sweep.
void JACOBI(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap = kInnerCap);
// Gauss-Seidel, in place, J outer and I inner.
void GSEID(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
           std::int32_t cap = kInnerCap);
// Point successive over-relaxation with OMEGA.
void SOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);
// Line over-relaxation: each row of constant J solved at once by TDMA.
void LOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);

// Thomas algorithm for A(i)*V(i-1) + B(i)*V(i) + C(i)*V(i+1) = D(i), i = 1..NEQ,
// on vectors indexed 1..NDIM (entry 0 of each pointer is not used).  One
// division per row: the reciprocal of the pivot.
void TDMA(const double* A, const double* B, const double* C, const double* D, double* V, double* ALEF,
          double* BET, const std::int32_t& NEQ, const std::int32_t& NDIM);

}  // namespace core2d
