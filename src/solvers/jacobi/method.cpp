#include "solvers/jacobi/method.hpp"

#include "solvers/fast_sweeps.hpp"
#include "solvers/jacobi/solver.hpp"

namespace core2d::jacobi {

namespace {

void start(const Storage& s, Workspace& w, double DELTA2) { fast::prepare_source(s, w, DELTA2); }

// Jacobi keeps 1 to 2 ulps from 50 x 50 on: with the materials of the
// examples scaled by 0.4, 0.3, 0.25 and 0.125 (peaks 1.7e15, 2.35e15 on
// 100 x 100, 2.85e15, 5.8e15) it converged, then stalled at a change of 1.0
// (2, 2 and 1 ulps).
double noise_ulps(std::int32_t NMESH, double, double) { return NMESH >= 50 ? 2.0 : 0.0; }

}  // namespace

constinit const MethodUnit kUnit{
    kWord, JACOBI, plain::JACOBI, plain::jacobi_sweep, {start, fast::jacobi_sweep, fast::jacobi_finish}, noise_ulps};

}  // namespace core2d::jacobi
