#include "driver/program.hpp"

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

namespace core2d {

namespace {

void report_stop(const std::string& report) {
  const std::string line = "core2d: " + report + "\n";
  if (::write(2, line.data(), line.size()) < 0) {
    // Nothing is left to tell the failure to.
  }
}

}  // namespace

int run_program(const RunOptions& options) {
  OutputChannel console(0, "standard output", 1);
  InputChannel answer(0, "standard input", 0);
  std::optional<InputChannel> deck;
  std::optional<OutputChannel> out, pla, txt;
  try {
    // Channels 5 to 8, opened in order; each stays open to the end.
    deck.emplace(5, "core.dat");
    out.emplace(6, "core.out");
    pla.emplace(7, "core.pla");
    txt.emplace(8, "core.txt");
  } catch (const RunStop& stop) {
    // The channels opened so far close with nothing written.
    console.flush_quietly();
    report_stop(stop.what());
    return 2;
  }
  auto storage = std::make_unique<Storage>();
  RunChannels ch{*deck, answer, console, *out, *pla, *txt};
  const RunOutcome outcome = run(ch, *storage, options);
  if (!outcome.completed) {
    report_stop(outcome.stop_report);
    return 2;
  }
  return 0;
}

}  // namespace core2d
