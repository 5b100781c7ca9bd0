#include "driver/run.hpp"

#include <cmath>
#include <memory>

#include "model/setup.hpp"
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

// Keeps the history of the outer iterations in the outcome, and passes every
// hook on to the front end's observer.  The history has room for every outer
// iteration the cap allows before the iteration starts: nothing is allocated
// while it runs.
class HistoryRecorder : public RunObserver {
 public:
  HistoryRecorder(RunOutcome& o, RunObserver* next, std::int32_t outer_cap) : o_(o), next_(next) {
    o_.history.reserve(static_cast<std::size_t>(outer_cap > 0 ? outer_cap : 0) + 1);
  }

  void inner_sweep(std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) override {
    if (next_) next_->inner_sweep(IEXT, ITIN, ERRMAX);
  }
  void inner_progress(std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) override {
    if (next_) next_->inner_progress(IEXT, ITIN, ERRMAX);
  }
  void inner_done(std::int32_t IEXT, std::int32_t sweeps, bool capped, double ERRMAX) override {
    step_.sweeps = sweeps;
    step_.capped = capped;
    step_.ERRMAX = ERRMAX;
    o_.inner_sweeps += sweeps;
    o_.inner_capped += capped;
    if (next_) next_->inner_done(IEXT, sweeps, capped, ERRMAX);
  }
  void outer_done(std::int32_t IEXT, double KEFF) override {
    step_.IEXT = IEXT;
    step_.DKEFF = std::fabs(KEFF - previous_);
    step_.KEFF = KEFF;
    previous_ = KEFF;
    if (o_.history.size() < o_.history.capacity()) o_.history.push_back(step_);
    o_.outer_iterations = IEXT;
    step_ = {};
    if (next_) next_->outer_done(IEXT, KEFF);
  }

 private:
  RunOutcome& o_;
  RunObserver* next_;
  OuterStep step_;
  double previous_ = 1.0;  // KEFF starts at 1
};

}  // namespace

RunOutcome run(RunChannels& ch, Storage& s, const RunOptions& options) {
  RunOutcome outcome;
  // The fast sweeps' working arrays, made once for the run.
  auto work = std::make_unique<Workspace>();
  HistoryRecorder recorder(outcome, options.observer, options.outer_cap);
  try {
    DeckContents& deck = outcome.deck;
    read_deck_head(ch.deck, deck);
    apply_deck_head(deck, s);
    ask_question(ch.console);
    read_free_form(ch.answer, {s.IVIDEO});
    // The node records are read from the deck after the core map is built:
    // a mesh too large for the arrays stops the run there, before them.
    build_model(s, [&](Storage& m) { read_individual_nodes(ch.deck, deck, &m); });

    Sink sink{ch.console, ch.out, ch.pla, ch.txt, s.IVIDEO == 1, &recorder, options.cancel};
    const double TSTART = clock_seconds(options.clock());
    outcome.outer = power_iteration(s, *work, sink, options.outer_cap, options.inner_cap);
    const double TEND = clock_seconds(options.clock());
    outcome.TPROC = TEND - TSTART;
    outcome.KEFF = s.KEFF;
    outcome.outer_converged = outcome.outer.IEXT <= options.outer_cap;

    const Method* method = find_method(s.METHOD);
    outcome.reports_spectral_radius = method && method->spectral_radius;
    if (outcome.reports_spectral_radius) {
      outcome.OMEOPT = optimal_omega(outcome.outer.SPRAD);
      report_jacobi_parameters(sink, outcome.outer.SPRAD);
    }
    outcome.results = integrate_and_write_nodes(s, sink);
    report_final_block(sink, outcome.outer.IEXT, s.KEFF, outcome.results, outcome.TPROC);
    outcome.balance = neutron_balance(s);

    // Every file ends with this run's records only: one that received none
    // (core.pla and core.txt of a mesh without nodes) is emptied.
    ch.console.flush();
    ch.out.complete();
    ch.pla.complete();
    ch.txt.complete();
    outcome.completed = true;
  } catch (const RunStop& stop) {
    flush_all_quietly(ch);
    outcome.KEFF = s.KEFF;
    outcome.stop = stop;
    if (stop.kind == RunStop::Kind::Index && stop.record == 0 && s.NMESH > kUpper - 1) {
      // An NMESH beyond the arrays: the cause is the deck's value on record 2.
      RunStop& r = *outcome.stop;
      r = stop.reworded(std::string(ch.deck.name().file) + ":" + std::to_string(outcome.deck.value_lines[0]) +
                        ": NMESH = " + std::to_string(s.NMESH) + " is more than the arrays hold (1 to " +
                        std::to_string(kUpper - 1) + " nodes a side, and the zero-flux ring at NMESH+1) (" +
                        std::string(stop.what()) + ")");
      r.file = std::string(ch.deck.name().file);
      r.line = outcome.deck.value_lines[0];
      r.record = 2;
      r.value = "NMESH";
      r.text = std::to_string(s.NMESH);
    }
  } catch (...) {
    flush_all_quietly(ch);
    throw;
  }
  return outcome;
}

}  // namespace core2d
