// The inner methods, one entry each: what METHOD selects, how the method is
// named and reports its progress, the solver the run calls, the same solver
// on the plain node-by-node sweeps, its plain reference sweep, its fast sweep
// with what a call does around it, and whether a run with it reports the
// spectral radius of the Jacobi matrix.  The power
// iteration, the run, the tests and the benchmarks all go through this
// table; a new method is a new entry here with its sweep and its layout.
#pragma once

#include <cstdint>
#include <span>

#include "model/storage.hpp"
#include "solvers/inner_report.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

struct Method {
  // One inner solve, in the frame of inner_frame.hpp: ITIN receives the
  // internal iteration at which it stopped, SPRAD the spectral-radius estimate
  // (methods with spectral_radius only; the others leave it as it is), IEXT is
  // the number of the calling outer iteration, cap the internal iteration cap.
  using Solve = void (*)(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT, std::int32_t cap);
  // One sweep of the plain reference loops (plain_sweeps.hpp): returns ERRMAX;
  // SUMSQ receives the sum of the squared changes for the methods that form
  // it (spectral_radius), 0 for the others.
  using PlainSweep = double (*)(Storage& s, double DELTA2, double& SUMSQ);

  // The fast sweep as a solver call runs it (fast_sweeps.hpp): `start` once
  // before the first sweep, then sweeps 1, 2, ... (JACOBI keeps the node
  // changes of sweep k, fast::jacobi_changes), and `finish` to bring PHI and
  // OLDPHI (for LOR also the line vectors) up to date after any sweep; more
  // sweeps may follow a `finish`.  JACOBI's finish also drops a sweep run
  // ahead of the last one returned, so it takes the workspace to change.
  struct FastSweep {
    void (*start)(const Storage& s, Workspace& w, double DELTA2);
    double (*sweep)(Storage& s, Workspace& w, std::int32_t k);
    void (*finish)(Storage& s, Workspace& w);
  };

  std::int32_t number;      // METHOD
  const char* name;         // JACOBI, GSEID, SOR, LOR
  const char* title;        // as the guide names it in prose: Jacobi, Gauss-Seidel, SOR, LOR
  const char* progress_word;  // names the method in its progress record: Jacobi, GS, SOR, LOR
  Solve solve;              // the solver a run calls (fast sweeps)
  Solve plain_solve;        // the same solver on the plain sweeps
  PlainSweep plain_sweep;   // one reference sweep
  FastSweep fast;           // the sweep that `solve` runs
  bool spectral_radius;     // SPRAD and OMEOPT are reported after the run
  // The relaxation factor OMEGA moves each node (or line) by OMEGA times its
  // step; over-relaxation converges for 0 < OMEGA < 2 only.  A method that
  // does not use it reads it all the same (the deck always holds it).
  bool uses_omega;
};

// The open interval of OMEGA where over-relaxation converges.
inline constexpr double kOmegaLower = 0.0;
inline constexpr double kOmegaUpper = 2.0;

// Every method, in the order of METHOD.
std::span<const Method> methods();

// The method that METHOD selects, or nullptr when none does: such a run
// calls no inner solver at all.
const Method* find_method(std::int32_t METHOD);

}  // namespace core2d
