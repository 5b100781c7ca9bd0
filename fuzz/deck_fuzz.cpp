// libFuzzer targets over whole decks: the deck check (DECK_FUZZ_CHECK) and a
// run in memory (DECK_FUZZ_RUN), each on any bytes as core.dat.
//
// What must hold:
//   - the only way a deck stops a read or a run is a structured RunStop: a
//     read failure (end of file, bad value) or an index beyond the arrays,
//     naming core.dat and a line of the deck, or the output budget; nothing
//     else is thrown and nothing crashes (the sanitizers watch);
//   - a completed run has its history, one entry per outer iteration, and its
//     outputs: one node record in core.pla and one in core.txt for each node
//     of the mesh (none for an NMESH of 0 or less), each file ending its last
//     record;
//   - a mesh beyond the arrays (NMESH above 100) stops the run, except NMESH
//     101 with no inner method, whose ring index no solve reaches;
//   - a run whose KEFF comes out NaN or infinite is a problem of the check.
// Every value of the deck takes its whole range.  The run's caps bound its
// work instead: an inner solve has the check trial's cap on its sweeps (the
// same cap, so that the trial has made every sweep the run makes), the outer
// iteration fewer than the trial's iterations (a KEFF that is NaN or infinite
// stays so), and the outputs a budget, so that each input ends in a fraction
// of a second however large its mesh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/check.hpp"
#include "driver/deck.hpp"
#include "driver/memory_run.hpp"
#include "solvers/methods.hpp"

namespace {

// Outer iterations of a fuzzed run.
constexpr std::int32_t kFuzzOuter = 4;
static_assert(kFuzzOuter <= core2d::kTrialOuter, "the check's trial covers every outer iteration of the run");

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
  const std::int32_t NMESH = read.deck->NMESH;
  core2d::MemoryOptions o;
  o.run.inner_cap = core2d::kTrialInner;
  o.run.outer_cap = kFuzzOuter;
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
  if (NMESH > 101 || (NMESH == 101 && core2d::find_method(read.deck->METHOD) != nullptr))
    fail("a mesh beyond the arrays ran to its end", "NMESH " + std::to_string(NMESH));
  // A node record is 45 characters and CR LF.
  const std::size_t nodes = NMESH > 0 ? static_cast<std::size_t>(NMESH) * static_cast<std::size_t>(NMESH) : 0;
  if (r.pla.size() != 47 * nodes || r.txt.size() != 47 * nodes)
    fail("the node files hold another count of bytes",
         std::to_string(r.pla.size()) + " and " + std::to_string(r.txt.size()) + " for NMESH " + std::to_string(NMESH));
  for (const std::string* file : {&r.out, &r.pla, &r.txt})
    if (!file->empty() && !file->ends_with("\r\n")) fail("an output file does not end its last record", *file);
  if (!std::isfinite(r.outcome.KEFF) && core2d::check_status(findings) == 0)
    fail("KEFF is not finite but the check finds no problem", core2d::format_findings(findings, "core.dat"));
#endif
  return 0;
}
