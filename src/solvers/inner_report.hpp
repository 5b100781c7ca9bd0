// What an inner solve tells as it goes.  The solvers only compute: each sweep
// that has not converged, and the end of each solve, are handed to this
// interface, and whoever runs the solve decides what follows (the run's
// report writes the progress records, tells the front end's observer and
// ends a cancelled run; a test may only count).  Either call may throw to end
// the solve at once; the solvers leave PHI and OLDPHI consistent on the way
// out.
#pragma once

#include <cstdint>
#include <string_view>

namespace core2d {

class InnerReport {
 public:
  // After sweep ITIN of the inner solve of outer iteration IEXT, when the
  // sweep did not end the solve: its largest change ERRMAX was 1.0 or more,
  // or it was the first sweep.  `word` names the method in its progress
  // record (MethodUnit::progress_word: Jacobi, GS, SOR, LOR).
  virtual void inner_sweep(std::string_view word, std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) = 0;
  // At the end of a solve: the sweeps it ran (the converging one included, or
  // the cap), whether it reached the cap, and the largest change of its last
  // sweep.
  virtual void inner_end(std::string_view word, std::int32_t IEXT, std::int32_t sweeps, bool capped,
                         double ERRMAX) = 0;

 protected:
  ~InnerReport() = default;
};

}  // namespace core2d
