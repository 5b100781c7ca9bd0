// The program's command line.  Without arguments the program runs the case of
// the working directory, exactly as it always has; the options only add:
//   core2d --help | --version       print and exit 0
//   core2d --check [DECK]           read a deck, report findings, run nothing
//   core2d --summary                the run, then one summary line
//   core2d --methods                the inner methods METHOD selects, one a line
// Anything else is a usage error (status 2).  None of the printing actions
// opens or creates a file.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace core2d {

struct CommandLine {
  enum class Action { Run, Help, Version, Check, Methods, Usage };
  Action action = Action::Run;
  bool summary = false;            // --summary: one line after the run
  std::string deck = "core.dat";   // --check: the deck to read
  std::string error;               // Usage: what the program did not understand
};

// Parses the arguments after the program name.
CommandLine parse_command_line(std::span<const std::string_view> args);

// The text of --help (ends with a newline).
std::string help_text();
// The text of --methods: a header line, then one line per method of the
// table: METHOD, its name, whether it uses OMEGA and whether a run with it
// reports the Jacobi spectral radius (yes/no), and its name in prose.
std::string methods_text();
// The text of --version: "core2d ", version() and a newline.
std::string version_text();
// The message for a command line the program does not know: the fault, then
// the synopsis and a pointer to --help (ends with a newline).
std::string usage_error_text(const std::string& error);

}  // namespace core2d
