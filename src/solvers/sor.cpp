#include "solvers/fast_sweeps.hpp"
#include "solvers/solvers.hpp"

namespace core2d {

// Point over-relaxation: the Gauss-Seidel sweep, with the step from a node's
// old value to its Gauss-Seidel value g scaled by OMEGA as (g - old)*OMEGA + old.
// The change tested against the tolerance is the relaxed one.  The sweeps run
// as a wavefront, as in GSEID.
void SOR(Storage& s, Sink& sink, std::int32_t& ITIN, const std::int32_t& IEXT, std::int32_t cap) {
  const double DELTA2 = s.DELTA * s.DELTA;
  bool laid_out = false;
  struct Finish {
    Storage& s;
    const bool& laid_out;
    ~Finish() {
      if (laid_out) fast::finish_wavefront(s);
    }
  } finish{s, laid_out};
  auto sweep = [&] {
    if (!laid_out) {
      fast::prepare_source(s, DELTA2);
      fast::prepare_wavefront(s);
      laid_out = true;
    }
    return fast::sor_sweep(s);
  };
  inner_iterate(s, sink, layouts::SOR_PROGRESS, ITIN, IEXT, DELTA2, sweep, cap);
}

}  // namespace core2d
