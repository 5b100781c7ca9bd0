// What an inner method is made of, besides its line in the table of methods
// (methods.hpp): its word in the progress record, its solver on the fast
// sweeps and on the plain reference sweeps, one plain sweep, the fast sweep
// with what a call does around it, and the figure of its error floor that
// the deck check weighs against the inner tolerance.  Each method's folder
// defines one (solvers/<method>/method.cpp).
#pragma once

#include <cstdint>

#include "model/storage.hpp"
#include "solvers/inner_report.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

struct MethodUnit {
  // One inner solve, in the frame of inner_frame.hpp: ITIN receives the
  // internal iteration at which it stopped, SPRAD the spectral-radius estimate
  // (methods that report it only; the others leave it as it is), IEXT is the
  // number of the calling outer iteration, cap the internal iteration cap.
  using Solve = void (*)(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD,
                         const std::int32_t& IEXT, std::int32_t cap);
  // One sweep of the plain reference loops (plain_sweeps.hpp): returns ERRMAX;
  // SUMSQ receives the sum of the squared changes for the methods that form
  // it (those that report the spectral radius), 0 for the others.
  using PlainSweep = double (*)(Storage& s, double DELTA2, double& SUMSQ);

  // The fast sweep as a solver call runs it: `start` once before the first
  // sweep, then sweeps 1, 2, ... (JACOBI keeps the node changes of sweep k,
  // fast::jacobi_changes), and `finish` to bring PHI and OLDPHI (for LOR also
  // the line vectors) up to date after any sweep; more sweeps may follow a
  // `finish`.  JACOBI's finish also drops a sweep run ahead of the last one
  // returned, so it takes the workspace to change.
  struct FastSweep {
    void (*start)(const Storage& s, Workspace& w, double DELTA2);
    double (*sweep)(Storage& s, Workspace& w, std::int32_t k);
    void (*finish)(Storage& s, Workspace& w);
  };

  const char* progress_word;  // names the method in its progress record: Jacobi, GS, SOR, LOR
  Solve solve;                // the solver a run calls (fast sweeps)
  Solve plain_solve;          // the same solver on the plain sweeps
  PlainSweep plain_sweep;     // one reference sweep
  FastSweep fast;             // the sweep that `solve` runs
  // The smallest largest-change that a long inner solve of this method
  // reaches, in units in the last place of the peak flux, at OMEGA on a mesh
  // whose size enters as `mesh` = min(1, NMESH/50)^0.65 (a lower envelope of
  // measured runs; driver/check.cpp says how it was measured); 0 when the
  // method settles to no change at all.
  double (*noise_ulps)(std::int32_t NMESH, double OMEGA, double mesh);
};

namespace unit_forms {

// A solver that takes no SPRAD, in the common form.
template <void (*F)(Storage&, Workspace&, InnerReport&, std::int32_t&, const std::int32_t&, std::int32_t)>
void without_sprad(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double&,
                   const std::int32_t& IEXT, std::int32_t cap) {
  F(s, w, report, ITIN, IEXT, cap);
}

// A plain sweep that forms no sum of squares, in the common form.
template <double (*F)(Storage&, double)>
double without_sumsq(Storage& s, double DELTA2, double& SUMSQ) {
  SUMSQ = 0.0;
  return F(s, DELTA2);
}

// A fast sweep that needs not know its number, in the common form.
template <double (*F)(Storage&, Workspace&)>
double any_sweep(Storage& s, Workspace& w, std::int32_t) {
  return F(s, w);
}

// A finishing step that leaves the workspace as it is, in the common form.
template <void (*F)(Storage&, const Workspace&)>
void finish_reading(Storage& s, Workspace& w) {
  F(s, w);
}

}  // namespace unit_forms

}  // namespace core2d
