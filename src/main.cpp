// core2d: steady-state one-group neutron flux and KEFF of a two-dimensional
// reflected reactor core.  Reads core.dat in the working directory; writes
// core.out, core.pla and core.txt.
#include <csignal>

#include "driver/program.hpp"

int main() {
  // A console whose reader has gone away is a write failure to report, not a
  // signal that kills the run before the files are flushed.
  std::signal(SIGPIPE, SIG_IGN);
  return core2d::run_program();
}
