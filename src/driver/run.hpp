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
#include <string>

#include "base/observer.hpp"
#include "driver/clock.hpp"
#include "model/storage.hpp"
#include "outer/power_iteration.hpp"
#include "records/input_channel.hpp"
#include "records/output_channel.hpp"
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
  // The wall clock that times the power iteration (local time of day).
  std::function<ClockReading()> clock = read_clock;
};

struct RunOutcome {
  bool completed = false;   // the run reached its reports
  std::string stop_report;  // what stopped it, when it did not
  OuterResult outer;        // IEXT, SPRAD
  Results results;
  double TPROC = 0.0;       // processing time, s
  double OMEOPT = 0.0;      // optimal over-relaxation parameter (Jacobi runs)
  bool reports_spectral_radius = false;  // the method is JACOBI
};

// Runs the sequence on `s`, which must be zero (a fresh Storage), and leaves
// the run's arrays and scalars in it.  A stop (read, write or index failure)
// ends the run with every channel flushed and is returned in the outcome; an
// exception thrown by the observer passes through, with the channels flushed.
RunOutcome run(RunChannels& ch, Storage& s, const RunOptions& options = {});

}  // namespace core2d
