#include "solvers/lor/method.hpp"

#include <cmath>

#include "solvers/lor/pipeline.hpp"
#include "solvers/lor/solver.hpp"

namespace core2d::lor {

namespace {

// Fitted below the measured floors (driver/check.cpp): 2.17*(2-OMEGA)^-0.467
// times the mesh factor; OMEGA 1 and below settle to no change.
double noise_ulps(std::int32_t, double OMEGA, double mesh) {
  return OMEGA > 1.0 ? 2.17 * std::pow(2.0 - OMEGA, -0.467) * mesh : 0.0;
}

}  // namespace

// The fast sweep as the solver runs it: several sweeps in flight where the
// mesh allows.
constinit const MethodUnit kUnit{kWord,
                                 unit_forms::without_sprad<LOR>,
                                 unit_forms::without_sprad<plain::LOR>,
                                 unit_forms::without_sumsq<plain::lor_sweep>,
                                 {fast::lor_start, unit_forms::any_sweep<fast::lor_next>,
                                  unit_forms::finish_reading<fast::lor_finish>},
                                 noise_ulps};

}  // namespace core2d::lor
