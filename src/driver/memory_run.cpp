#include "driver/memory_run.hpp"

#include <cstdio>
#include <utility>

#include "driver/check.hpp"
#include "model/core_map.hpp"
#include "solvers/methods.hpp"

namespace core2d {

namespace {

// What stopped a run at its output budget, in the user's terms: almost
// always an inner solve that never gets under the absolute tolerance and
// fills core.out with progress records; the deck check predicts that.
std::string output_limit_report(const MemoryRun& r, std::size_t budget) {
  const RunOutcome& o = r.outcome;
  std::string report = "the run's outputs reached their budget of " + std::to_string(budget) + " bytes (" +
                       o.stop->what() + "), and the run was stopped there with its outputs so far";
  const int record = progress_record_bytes(o.deck.METHOD);
  if (record > 0) {
    const std::int32_t IEXT = o.outer_iterations + 1;
    report += ": core.out holds about " + std::to_string(r.out.size() / static_cast<std::size_t>(record)) +
              " progress records; the likely cause is an inner solve (outer iteration " + std::to_string(IEXT) +
              ") that does not get under the tolerance 1.0";
  }
  for (const Finding& f : check_deck(o.deck)) {
    if (f.kind == Finding::Kind::Problem && (f.code == "tolerance" || f.code == "omega")) {
      report += "; the deck check predicts it: [" + f.code + "] " + f.message;
      break;
    }
  }
  return report;
}

}  // namespace

MemoryRun run_in_memory(std::string_view deck_text, std::string_view answer_text, const MemoryOptions& options) {
  MemoryRun r;
  r.storage = std::make_unique<Storage>();
  OutputBudget budget{options.max_output_bytes == 0 ? static_cast<std::size_t>(-1) : options.max_output_bytes};
  {
    // The channels hand their last bytes over when they close, at the end of
    // this block.
    InputChannel deck(5, options.deck_name, deck_text);
    InputChannel answer(0, "standard input", answer_text);
    OutputChannel console(0, "standard output", r.console, &budget);
    OutputChannel out(6, "core.out", r.out, &budget);
    OutputChannel pla(7, "core.pla", r.pla, &budget);
    OutputChannel txt(8, "core.txt", r.txt, &budget);
    RunChannels ch{deck, answer, console, out, pla, txt};
    r.outcome = run(ch, *r.storage, options.run);
  }
  r.status = r.outcome.completed ? 0 : 2;
  if (r.outcome.stop) {
    RunStop& stop = *r.outcome.stop;
    if (stop.kind == RunStop::Kind::OutputLimit) stop = stop.reworded(output_limit_report(r, options.max_output_bytes));
    if (stop.line > 0 && stop.file == options.deck_name) stop.line_text = text_line(deck_text, stop.line);
  }

  const Storage& s = *r.storage;
  // The nodes the run set up: 1..NMESH, never beyond the arrays.
  const int n = s.NMESH < 0 ? 0 : (s.NMESH > kUpper - 1 ? kUpper - 1 : s.NMESH);
  r.NMESH = n;
  r.DELTA = s.DELTA;
  r.x.reserve(static_cast<std::size_t>(n));
  for (int I = 1; I <= n; ++I) r.x.push_back(s.DELTA * I - s.HDELTA);
  r.flux.reserve(static_cast<std::size_t>(n) * n);
  r.material_class.reserve(static_cast<std::size_t>(n) * n);
  for (int J = 1; J <= n; ++J)
    for (int I = 1; I <= n; ++I) {
      r.flux.push_back(s.PHI[J][I]);
      r.material_class.push_back(s.CLASS[J][I]);
      if (s.CLASS[J][I] == 2.0) ++r.core_nodes;
    }
  return r;
}

RadiusSteps radius_steps(const MemoryRun& r) {
  if (!r.storage || r.NMESH <= 0) return {};
  // A node whose DIFF, SIGMA and ANISIF the node records all give (by one
  // record or several) keeps them whatever the radii; any value left unset
  // keeps the core map's, which a radius changes.
  const std::size_t n = static_cast<std::size_t>(r.NMESH);
  std::vector<unsigned char> given(n * n, 0), kept(n * n, 0);
  for (const DeckNode& node : r.outcome.deck.nodes) {
    if (node.I < 1 || node.J < 1 || node.I > r.NMESH || node.J > r.NMESH) continue;
    const std::size_t k = static_cast<std::size_t>(node.J - 1) * n + static_cast<std::size_t>(node.I - 1);
    given[k] |= (node.DIFF ? 1 : 0) | (node.SIGMA ? 2 : 0) | (node.ANISIF ? 4 : 0);
    kept[k] = given[k] == 7;
  }
  ClassSteps steps = class_steps(*r.storage, kept);
  return {std::move(steps.core), std::move(steps.reflector)};
}

MemoryRun run_in_memory(std::string_view deck, std::string_view answer, const RunOptions& options) {
  MemoryOptions m;
  m.run = options;
  return run_in_memory(deck, answer, m);
}

}  // namespace core2d
