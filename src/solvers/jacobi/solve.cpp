#include <cmath>

#include "solvers/fast_sweeps.hpp"
#include "solvers/jacobi/method.hpp"
#include "solvers/jacobi/solver.hpp"

namespace core2d {

// Point Jacobi: every node from the previous sweep's values only (OLDPHI is
// frozen during the sweep), then a copy pass.  The fast sweeps save the copy
// by alternating between PHI and OLDPHI, run two sweeps in one pass, and put
// the newest flux returned in both when the call ends, however it ends (a
// sweep run ahead of the one the frame stopped at is dropped).  The ratio of
// the Euclidean norms of two successive change vectors estimates the spectral
// radius of the Jacobi iteration matrix.
//
// Only the estimate of the last sweep is returned, and nothing else reads the
// sums of squares, so each sweep keeps its node changes
// (fast::jacobi_changes) and the sums of the last two sweeps are formed when
// the call ends, in the order of the sweep: the same SUMSQ and OLDSQ, bit for
// bit, as summing during every sweep.
void JACOBI(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  std::int32_t sweeps = 0;  // sweeps returned
  // SPRAD = sqrt(SUMSQ / OLDSQ) of the last sweep, with OLDSQ = 1.0 when it
  // was the first.  The flux is put in PHI and OLDPHI and SPRAD formed also
  // when a failing record write or a cancel ends the call.
  struct Estimate {
    Storage& s;
    Workspace& w;
    double& SPRAD;
    const std::int32_t& sweeps;
    ~Estimate() {
      if (sweeps == 0) return;
      fast::jacobi_finish(s, w);
      const double SUMSQ = fast::sum_of_squares(fast::jacobi_changes(w, sweeps), s.NMESH);
      const double OLDSQ = sweeps == 1 ? 1.0 : fast::sum_of_squares(fast::jacobi_changes(w, sweeps - 1), s.NMESH);
      SPRAD = std::sqrt(SUMSQ / OLDSQ);
    }
  } estimate{s, w, SPRAD, sweeps};
  auto sweep = [&] {
    if (sweeps == 0) fast::prepare_source(s, w, DELTA2);
    ++sweeps;
    return fast::jacobi_sweep(s, w, sweeps);
  };
  inner_iterate(s, report, jacobi::kWord, ITIN, IEXT, DELTA2, sweep, cap);
}

}  // namespace core2d
