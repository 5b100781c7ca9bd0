/*
 * Turns the arguments after the program name into a CommandLine, and builds the texts that the
 * printing actions show. parse_command_line decides by the first argument alone. Every action
 * except --check refuses any further argument. A refusal comes back as Action::Usage with its
 * message in `error`, and usage_error_text wraps that message with the shared synopsis. No
 * arguments at all leave the default Run action.
 */
#include "driver/command_line.hpp"

#include "driver/version.hpp"
#include "solvers/methods.hpp"

namespace core2d {

namespace {

// Shared by help_text and usage_error_text, so the help and every usage error show the same three
// usage lines.
constexpr std::string_view kSynopsis =
    "usage: core2d [--summary]\n"
    "       core2d --check [DECK]\n"
    "       core2d --methods | --help | --version\n";

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
  CommandLine cl;
  // Sets Usage and the message on `cl` and returns `cl` by value, so each refusal below is a
  // single return statement.
  auto usage = [&cl](std::string error) {
    cl.action = CommandLine::Action::Usage;
    cl.error = std::move(error);
    return cl;
  };
  // No arguments: Run, with summary false and deck "core.dat".
  if (args.empty()) return cl;
  const std::string_view first = args[0];
  if (first == "--help" || first == "-h") {
    if (args.size() > 1) return usage("--help takes no argument");
    cl.action = CommandLine::Action::Help;
    return cl;
  }
  if (first == "--version") {
    if (args.size() > 1) return usage("--version takes no argument");
    cl.action = CommandLine::Action::Version;
    return cl;
  }
  if (first == "--methods") {
    if (args.size() > 1) return usage("--methods takes no argument");
    cl.action = CommandLine::Action::Methods;
    return cl;
  }
  if (first == "--summary") {
    if (args.size() > 1) return usage("--summary takes no argument");
    cl.summary = true;
    return cl;
  }
  if (first == "--check") {
    // The count includes "--check" itself: a size of 1 keeps the default deck "core.dat", and a
    // size of 2 names the deck.
    if (args.size() > 2) return usage("--check takes one deck at most");
    if (args.size() == 2) {
      if (args[1].empty()) return usage("--check: the deck's name is empty");
      // A deck whose name begins with a dash is given as ./-name.
      if (args[1].front() == '-') return usage("--check: unknown option '" + std::string(args[1]) + "'");
      cl.deck = std::string(args[1]);
    }
    cl.action = CommandLine::Action::Check;
    return cl;
  }
  // An empty first argument does not start with a dash, so it falls through to the "unexpected
  // argument ''" message below.
  if (!first.empty() && first.front() == '-') return usage("unknown option '" + std::string(first) + "'");
  // A bare name such as "my.dat" is refused, but the message suggests "core2d --check my.dat",
  // because a run only ever reads core.dat.
  return usage("unexpected argument '" + std::string(first) +
               "' (the program reads core.dat in the working directory; to check another deck: core2d --check " +
               std::string(first) + ")");
}

std::string help_text() {
  std::string t(kSynopsis);
  t +=
      "\n"
      "core2d computes the steady-state neutron flux and the effective multiplication\n"
      "factor KEFF of a two-dimensional reflected reactor core in one energy group.\n"
      "\n"
      "Without options it runs the case of the working directory: it reads the input\n"
      "deck core.dat, asks \" Video printing ? (1=yes; 0=no) \" on the console (1 shows\n"
      "the iteration history; in scripts: echo 0 | core2d), and writes core.out (the\n"
      "iteration history and the results), core.pla (position and material class of\n"
      "every node) and core.txt (position and flux of every node), replacing the\n"
      "files of an earlier run.\n"
      "\n"
      "Options:\n"
      "  --check [DECK]  read DECK (default core.dat) with the program's own reader\n"
      "                  and report, each with its deck line, values the run cannot\n"
      "                  use well, inner solves unlikely to converge, and the size\n"
      "                  of the modelled core; runs nothing and writes no file.\n"
      "                  Status 0: nothing found, 1: findings, 2: the deck cannot\n"
      "                  be read (the report is on standard error).\n"
      "  --summary       run as usual, then print one line on standard output:\n"
      "                  KEFF, outer iterations, inner sweeps, processing time.\n"
      "  --methods       list the inner methods that METHOD selects: number, name,\n"
      "                  whether it uses OMEGA and whether a run with it reports\n"
      "                  the Jacobi spectral radius.\n"
      "  --help          print this help and exit.\n"
      "  --version       print the version and exit.\n"
      "\n"
      "Exit status: 0 after a completed run (also when an inner solve did not\n"
      "converge), 2 when a fault stopped the run (one report line on standard\n"
      "error) or the command line is not understood.\n"
      "\n"
      "More: man core2d; the user guide guide.md and command-line.md in the\n"
      "documentation directory (e.g. /usr/local/share/doc/core2d).\n";
  return t;
}

std::string methods_text() {
  std::string t = "METHOD NAME OMEGA SPRAD TITLE\n";
  // Writes one line per entry, in the order methods() gives. Fields are separated by single blanks
  // and the title comes last, so a title containing blanks still fills the rest of its line.
  for (const Method& m : methods()) {
    t += std::to_string(m.number) + " " + m.name + " " + (m.uses_omega ? "yes" : "no") + " " +
         (m.spectral_radius ? "yes" : "no") + " " + m.title + "\n";
  }
  return t;
}

std::string version_text() { return "core2d " + std::string(version()) + "\n"; }

std::string usage_error_text(const std::string& error) {
  return "core2d: " + error + "\n" + std::string(kSynopsis) + "Try 'core2d --help' for more information.\n";
}

}  // namespace core2d
