// Point over-relaxation: its solver on the fast sweeps and on the plain reference sweeps,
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

// The Gauss-Seidel sweep with each node moved by OMEGA times its step.
void SOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);

namespace plain {
// The Gauss-Seidel value g relaxed by OMEGA as (g - old)*OMEGA + old.
double sor_sweep(Storage& s, double DELTA2);
void SOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);
}  // namespace plain

}  // namespace core2d
