// The run: one straight sequence from the deck to the reports.
#pragma once

namespace core2d {

// Runs the program in the working directory, with the console on standard
// input and output.  Returns the exit status: 0 after a completed run,
// 2 after a stop (reported on standard error).
int run();

}  // namespace core2d
