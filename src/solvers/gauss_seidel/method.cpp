/*
 * Assembles Gauss-Seidel's MethodUnit. It pairs the fast and plain solvers and their sweeps. The
 * fast path's start step prepares the source term and the wavefront layout before any sweep, and
 * its finish copies PHI and OLDPHI back.
 */
#include "solvers/gauss_seidel/method.hpp"

#include "solvers/fast_sweeps.hpp"
#include "solvers/gauss_seidel/solver.hpp"

namespace core2d::gauss_seidel {

namespace {

// The source term must come first, because prepare_wavefront lays w.T out along with PHI and the
// coefficients.
void start(const Storage& s, Workspace& w, double DELTA2) {
  fast::prepare_source(s, w, DELTA2);
  fast::prepare_wavefront(s, w);
}

// Gauss-Seidel settles to no change at all.
double noise_ulps(std::int32_t, double, double) { return 0.0; }

}  // namespace

constinit const MethodUnit kUnit{kWord,
                                 unit_forms::without_sprad<GSEID>,
                                 unit_forms::without_sprad<plain::GSEID>,
                                 unit_forms::without_sumsq<plain::gseid_sweep>,
                                 {start, unit_forms::any_sweep<fast::gseid_sweep>,
                                  unit_forms::finish_reading<fast::finish_wavefront>},
                                 noise_ulps};

}  // namespace core2d::gauss_seidel
