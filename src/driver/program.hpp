// The program's own front end: the run on the files of the working directory,
// with the console on standard input and output and stop reports on standard
// error.
#pragma once

#include "driver/run.hpp"

namespace core2d {

// Opens core.dat, core.out, core.pla and core.txt in that order and runs.
// Returns the exit status: 0 after a completed run, 2 after a stop (reported
// on standard error as "core2d: <report>").
int run_program(const RunOptions& options = {});

}  // namespace core2d
