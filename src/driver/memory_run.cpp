#include "driver/memory_run.hpp"

namespace core2d {

MemoryRun run_in_memory(std::string_view deck_text, std::string_view answer_text, const RunOptions& options) {
  MemoryRun r;
  r.storage = std::make_unique<Storage>();
  {
    // The channels hand their last bytes over when they close, at the end of
    // this block.
    InputChannel deck(5, "core.dat", deck_text);
    InputChannel answer(0, "standard input", answer_text);
    OutputChannel console(0, "standard output", r.console);
    OutputChannel out(6, "core.out", r.out);
    OutputChannel pla(7, "core.pla", r.pla);
    OutputChannel txt(8, "core.txt", r.txt);
    RunChannels ch{deck, answer, console, out, pla, txt};
    r.outcome = run(ch, *r.storage, options);
  }
  r.status = r.outcome.completed ? 0 : 2;
  return r;
}

}  // namespace core2d
