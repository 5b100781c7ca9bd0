// core2d: steady-state one-group neutron flux and KEFF of a two-dimensional
// reflected reactor core.  Reads core.dat in the working directory; writes
// core.out, core.pla and core.txt.  The options (--help, --version, --check,
// --summary, --methods) are in driver/command_line.hpp; without arguments the program
// runs the case of the working directory.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.hpp"
#include "driver/program.hpp"

namespace {

int print(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  core2d::prepare_standard_streams();
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const core2d::CommandLine cl = core2d::parse_command_line(args);
  using Action = core2d::CommandLine::Action;
  switch (cl.action) {
    case Action::Help: return print(1, core2d::help_text());
    case Action::Version: return print(1, core2d::version_text());
    case Action::Methods: return print(1, core2d::methods_text());
    case Action::Usage: print(2, core2d::usage_error_text(cl.error)); return 2;
    case Action::Check: return core2d::check_program(cl.deck);
    case Action::Run: break;
  }
  return core2d::run_program({}, cl.summary);
}
