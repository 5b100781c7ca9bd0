#include "solvers/sor/method.hpp"

#include <cmath>

#include "solvers/fast_sweeps.hpp"
#include "solvers/sor/solver.hpp"

namespace core2d::sor {

namespace {

void start(const Storage& s, Workspace& w, double DELTA2) {
  fast::prepare_source(s, w, DELTA2);
  fast::prepare_wavefront(s, w);
}

// Fitted below the measured floors (driver/check.cpp): 1.95*(2-OMEGA)^-0.62
// times the mesh factor; OMEGA 1 and below settle as Gauss-Seidel does.
double noise_ulps(std::int32_t, double OMEGA, double mesh) {
  return OMEGA > 1.0 ? 1.95 * std::pow(2.0 - OMEGA, -0.62) * mesh : 0.0;
}

}  // namespace

constinit const MethodUnit kUnit{kWord,
                                 unit_forms::without_sprad<SOR>,
                                 unit_forms::without_sprad<plain::SOR>,
                                 unit_forms::without_sumsq<plain::sor_sweep>,
                                 {start, unit_forms::any_sweep<fast::sor_sweep>,
                                  unit_forms::finish_reading<fast::finish_wavefront>},
                                 noise_ulps};

}  // namespace core2d::sor
