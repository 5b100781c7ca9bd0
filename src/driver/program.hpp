// The program's own front end: the run on the files of the working directory,
// with the console on standard input and output and stop reports on standard
// error; and the deck check of --check.
#pragma once

#include <string>

#include "driver/run.hpp"

namespace core2d {

// Readies the standard streams before the program uses them: bytes pass
// unchanged through all three (a record keeps its CR LF on every system), and
// a console whose reader has gone away is a write failure to report, not a
// signal that kills the run before the files are flushed.
void prepare_standard_streams() noexcept;

// Opens core.dat, core.out, core.pla and core.txt in that order and runs.
// Returns the exit status: 0 after a completed run, 2 after a stop (reported
// on standard error as "core2d: <report>").  An inner solve that passes
// kStallNoticeSweeps sweeps gets one notice on standard error (once per run);
// with `summary`, a completed run ends with one line on standard output
// (summary_line).  options.observer, when given, sees the run too.
int run_program(const RunOptions& options = {}, bool summary = false);

// --check: reads the deck at `path` (opened for reading only: a missing deck
// is not created), prints the findings on standard output and returns 0 (no
// problem), 1 (problems) or 2 (the deck cannot be read; the report on
// standard error, as a run would give it).
int check_program(const std::string& path);

// The sweeps of one inner solve after which the run tells that it may not
// converge.
inline constexpr std::int32_t kStallNoticeSweeps = 100000;

// The stall notice: outer iteration IEXT, sweeps made, the last largest change
// and the bytes a capped solve of the method writes to core.out (ends with a
// newline).
std::string stall_notice(std::int32_t IEXT, std::int32_t sweeps, double ERRMAX, std::int32_t METHOD);

// The --summary line (ends with a newline):
//   KEFF 1.002345678 outer 23 inner-sweeps 4567 time 0.12 s
std::string summary_line(double KEFF, long long outer, long long inner_sweeps, double TPROC);

}  // namespace core2d
