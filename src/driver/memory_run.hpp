// A front end that runs a deck held in memory and hands back what the program
// would leave: the console, core.out, core.pla and core.txt as strings, the
// stop report and the exit status.  It touches no file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "driver/run.hpp"

namespace core2d {

struct MemoryRun {
  std::string console, out, pla, txt;  // every byte, CR LF record ends
  int status = 0;                      // as the program's: 0 completed, 2 stopped
  RunOutcome outcome;
  std::unique_ptr<Storage> storage;    // the run's arrays and scalars
};

// Runs `deck` (the text of core.dat) with `answer` (the console input, e.g.
// "0\n") as the program would in a directory holding only that deck.
MemoryRun run_in_memory(std::string_view deck, std::string_view answer, const RunOptions& options = {});

}  // namespace core2d
