// Gauss-Seidel: its solver on the fast sweeps and on the plain reference sweeps,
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

// In place, J outer and I inner.
void GSEID(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
           std::int32_t cap = kInnerCap);

namespace plain {
// In place, OLDPHI following PHI node by node.
double gseid_sweep(Storage& s, double DELTA2);
void GSEID(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
           std::int32_t cap = kInnerCap);
}  // namespace plain

}  // namespace core2d
