// The run: one straight sequence from the deck to the reports, on channels
// and a clock handed in by a front end.
//
// The front end opens the channels (the program: files in the working
// directory, in the order core.dat, core.out, core.pla, core.txt; a second
// front end: text in memory), calls run() and does what it likes with the
// outcome.  run() touches nothing else: no file names, no global state, so two
// runs on two threads with their own storage and channels do not meet.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.hpp"
#include "base/observer.hpp"
#include "base/stop.hpp"
#include "driver/clock.hpp"
#include "driver/deck.hpp"
#include "model/core_map.hpp"  // the class codes and the outside material, for front ends
#include "model/storage.hpp"
#include "outer/power_iteration.hpp"
#include "records/input_channel.hpp"
#include "records/output_channel.hpp"
#include "report/balance.hpp"
#include "report/results.hpp"
#include "solvers/inner_frame.hpp"

namespace core2d {

struct RunChannels {
  InputChannel& deck;      // channel 5, core.dat
  InputChannel& answer;    // console input: the answer to the question
  OutputChannel& console;  // console output
  OutputChannel& out;      // channel 6, core.out
  OutputChannel& pla;      // channel 7, core.pla
  OutputChannel& txt;      // channel 8, core.txt
};

struct RunOptions {
  std::int32_t inner_cap = kInnerCap;  // sweeps of one inner solve
  std::int32_t outer_cap = kOuterCap;  // outer iterations
  RunObserver* observer = nullptr;
  // Set from any thread, it ends the run at the next sweep (RunStop kind
  // Cancelled).  It must outlive the run.
  const CancelToken* cancel = nullptr;
  // The wall clock that times the power iteration (local time of day).
  std::function<ClockReading()> clock = read_clock;
};

// One outer iteration as the run went through it.
struct OuterStep {
  std::int32_t IEXT = 0;
  double KEFF = 0;         // after the iteration, as its progress record prints it
  double DKEFF = 0;        // |KEFF - previous KEFF|, the stop test's figure (< 1e-07 ends the run)
  std::int32_t sweeps = 0; // sweeps of its inner solve (0: no inner method)
  bool capped = false;     // the inner solve reached its cap
  double ERRMAX = 0;       // the largest node change of the inner solve's last sweep
};

struct RunOutcome {
  bool completed = false;        // the run reached its reports
  std::optional<RunStop> stop;   // what stopped it, when it did not
  DeckContents deck;             // the deck, as far as it was read
  OuterResult outer;             // IEXT, SPRAD
  double KEFF = 0.0;
  std::int32_t outer_iterations = 0;  // outer iterations run
  bool outer_converged = false;       // false after the outer cap
  std::vector<OuterStep> history;     // one entry per outer iteration run
  long long inner_sweeps = 0;         // sweeps of all inner solves
  long long inner_capped = 0;         // inner solves that reached their cap
  Results results;
  // The neutron balance of the final flux, computed after the reports (it
  // writes no record); zero for a run that stopped.
  NeutronBalance balance;
  double TPROC = 0.0;       // processing time, s
  double OMEOPT = 0.0;      // optimal over-relaxation parameter (Jacobi runs)
  bool reports_spectral_radius = false;  // the method reports SPRAD and OMEOPT

  // The stop's report, "" for a completed run.
  std::string stop_report() const { return stop ? std::string(stop->what()) : std::string(); }
};

// Runs the sequence on `s`, which must be zero (a fresh Storage), and leaves
// the run's arrays and scalars in it.  A stop (read, write or index failure,
// a cancel, an output budget) ends the run with every channel flushed and is
// returned in the outcome; an exception thrown by the observer passes
// through, with the channels flushed.
RunOutcome run(RunChannels& ch, Storage& s, const RunOptions& options = {});

}  // namespace core2d
