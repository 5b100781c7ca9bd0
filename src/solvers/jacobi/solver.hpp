// Point Jacobi: its solver on the fast sweeps and on the plain reference sweeps,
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

// SPRAD receives the spectral-radius estimate of its last sweep.
void JACOBI(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap = kInnerCap);

namespace plain {
// The sweep from the frozen OLDPHI into PHI, with SUMSQ the sum of d*d in
// sweep order, then the copy pass OLDPHI = PHI.
double jacobi_sweep(Storage& s, double DELTA2, double& SUMSQ);
void JACOBI(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap = kInnerCap);
}  // namespace plain

}  // namespace core2d
