#include "driver/run.hpp"

#include <memory>

#include "driver/deck.hpp"
#include "model/coefficients.hpp"
#include "model/core_map.hpp"
#include "records/free_form.hpp"
#include "report/layouts.hpp"
#include "report/sink.hpp"
#include "solvers/methods.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

namespace {

void ask_question(OutputChannel& console) {
  write_record<layouts::QUESTION>(console);
  console.flush();  // on the screen before the program waits for the answer
}

// Hands everything written so far to its destination, after a stop: never
// throws, reports nothing more.
void flush_all_quietly(RunChannels& ch) {
  ch.console.flush_quietly();
  ch.out.flush_quietly();
  ch.pla.flush_quietly();
  ch.txt.flush_quietly();
}

}  // namespace

RunOutcome run(RunChannels& ch, Storage& s, const RunOptions& options) {
  RunOutcome outcome;
  // The fast sweeps' working arrays, made once for the run.
  auto work = std::make_unique<Workspace>();
  try {
    DeckContents deck;
    read_deck_head(ch.deck, deck);
    apply_deck_head(deck, s);
    ask_question(ch.console);
    read_free_form(ch.answer, {s.IVIDEO});
    build_core_map(s);
    read_individual_nodes(ch.deck, deck, &s);
    assemble_coefficients(s);

    Sink sink{ch.console, ch.out, ch.pla, ch.txt, s.IVIDEO == 1, options.observer};
    const double TSTART = clock_seconds(options.clock());
    outcome.outer = power_iteration(s, *work, sink, options.outer_cap, options.inner_cap);
    const double TEND = clock_seconds(options.clock());
    outcome.TPROC = TEND - TSTART;

    const Method* method = find_method(s.METHOD);
    outcome.reports_spectral_radius = method && method->spectral_radius;
    if (outcome.reports_spectral_radius) {
      outcome.OMEOPT = optimal_omega(outcome.outer.SPRAD);
      report_jacobi_parameters(sink, outcome.outer.SPRAD);
    }
    outcome.results = integrate_and_write_nodes(s, sink);
    report_final_block(sink, outcome.outer.IEXT, s.KEFF, outcome.results, outcome.TPROC);

    ch.console.flush();
    ch.out.flush();
    ch.pla.flush();
    ch.txt.flush();
    outcome.completed = true;
  } catch (const RunStop& stop) {
    flush_all_quietly(ch);
    outcome.stop_report = stop.what();
  } catch (...) {
    flush_all_quietly(ch);
    throw;
  }
  return outcome;
}

}  // namespace core2d
