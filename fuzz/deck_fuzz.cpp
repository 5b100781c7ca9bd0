// libFuzzer targets over whole decks: the deck check (DECK_FUZZ_CHECK) and a
// run in memory (DECK_FUZZ_RUN), each on any bytes as core.dat.
//
// What must hold:
//   - the only way a deck stops a read or a run is a structured RunStop: a
//     read failure (end of file, bad value) or an index beyond the arrays,
//     naming core.dat and a line of the deck, or the output budget; nothing
//     else is thrown and nothing crashes (the sanitizers watch);
//   - a completed run has its history, one entry per outer iteration, and its
//     outputs;
//   - a run whose KEFF comes out NaN or infinite is a problem of the check.
// The run takes meshes of at most 12 nodes a side and caps of the check's
// trial, so that each input ends in milliseconds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/check.hpp"
#include "driver/deck.hpp"
#include "driver/memory_run.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "deck_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

long long lines_of(std::string_view text) {
  long long n = 0;
  for (char c : text) n += c == '\n';
  return n + 1;
}

void expect_deck_stop(const core2d::RunStop& s, std::string_view text) {
  using Kind = core2d::RunStop::Kind;
  // The size limit stops only a deck that goes on past it.
  const bool past_limit = s.kind == Kind::InputLimit && text.size() > core2d::kDeckSizeLimit;
  if (s.kind != Kind::EndOfFile && s.kind != Kind::BadValue && s.kind != Kind::Index && !past_limit)
    fail("a deck stopped with another kind", s.what());
  if (s.file != "core.dat") fail("a stop names another file", s.what());
  if (s.line < 0 || s.line > lines_of(text)) fail("a stop names a line beyond the deck", s.what());
  if (s.kind == Kind::BadValue && s.text.empty()) fail("a bad value without its text", s.what());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const core2d::DeckReading read = core2d::read_deck_text(text);
  if (read.stop) {
    expect_deck_stop(*read.stop, text);
    return 0;
  }
  const std::vector<core2d::Finding> findings = core2d::check_deck(*read.deck);
  (void)core2d::format_findings(findings, "core.dat");
#if defined(DECK_FUZZ_RUN)
  if (read.deck->NMESH > 12) return 0;
  core2d::MemoryOptions o;
  o.run.inner_cap = core2d::kTrialInner;
  o.run.outer_cap = core2d::kTrialOuter;
  o.run.clock = [] { return core2d::ClockReading{}; };
  o.max_output_bytes = 1 << 16;
  const core2d::MemoryRun r = core2d::run_in_memory(text, "0\n", o);
  if (r.outcome.stop) {
    if (r.outcome.stop->kind == core2d::RunStop::Kind::OutputLimit) {
      if (r.console.size() + r.out.size() + r.pla.size() + r.txt.size() != o.max_output_bytes)
        fail("the budget's stop holds another size", r.outcome.stop->what());
      return 0;
    }
    expect_deck_stop(*r.outcome.stop, text);
    return 0;
  }
  if (r.status != 0 || r.outcome.history.size() != static_cast<std::size_t>(r.outcome.outer_iterations))
    fail("a completed run without its history", std::to_string(r.outcome.outer_iterations));
  if (!std::isfinite(r.outcome.KEFF) && core2d::check_status(findings) == 0)
    fail("KEFF is not finite but the check finds no problem", core2d::format_findings(findings, "core.dat"));
#endif
  return 0;
}
