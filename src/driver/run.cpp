#include "driver/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "driver/clock.hpp"
#include "driver/deck.hpp"
#include "model/storage.hpp"
#include "model/coefficients.hpp"
#include "model/core_map.hpp"
#include "outer/power_iteration.hpp"
#include "records/failure.hpp"
#include "records/free_form.hpp"
#include "records/input_channel.hpp"
#include "records/output_channel.hpp"
#include "report/results.hpp"
#include "report/sink.hpp"
#include "solvers/methods.hpp"
#include "solvers/workspace.hpp"

namespace core2d {

namespace {

void ask_question(OutputChannel& console) {
  // A free-form text record: one blank, then the text as it stands.
  console.put(' ');
  console.put(" Video printing ? (1=yes; 0=no) ");
  console.end_record();
  console.flush();  // on the screen before the program waits for the answer
}

void report_stop(const RunStop& stop) {
  std::string line = "core2d: " + std::string(stop.what()) + "\n";
  if (::write(2, line.data(), line.size()) < 0) {
    // Nothing is left to tell the failure to.
  }
}

}  // namespace

int run() {
  OutputChannel console(0, "standard output", 1);
  InputChannel answer(0, "standard input", 0);
  try {
    // Channels 5 to 8, opened in order; each stays open to the end.
    InputChannel deck(5, "core.dat");
    OutputChannel out(6, "core.out");
    OutputChannel pla(7, "core.pla");
    OutputChannel txt(8, "core.txt");
    auto storage = std::make_unique<Storage>();
    Storage& s = *storage;
    auto work = std::make_unique<Workspace>();

    read_deck_head(deck, s);
    ask_question(console);
    read_free_form(answer, {s.IVIDEO});
    build_core_map(s);
    read_individual_nodes(deck, s);
    assemble_coefficients(s);

    Sink sink{console, out, pla, txt, s.IVIDEO == 1};
    const double TSTART = clock_seconds(read_clock());
    const OuterResult outer = power_iteration(s, *work, sink);
    const double TEND = clock_seconds(read_clock());
    const double TPROC = TEND - TSTART;

    const Method* method = find_method(s.METHOD);
    if (method && method->spectral_radius) report_jacobi_parameters(sink, outer.SPRAD);
    const Results results = integrate_and_write_nodes(s, sink);
    report_final_block(sink, outer.IEXT, s.KEFF, results, TPROC);

    console.flush();
    out.flush();
    pla.flush();
    txt.flush();
    return 0;
  } catch (const RunStop& stop) {
    // The files' channels are closed by now, with everything written so far.
    console.flush_quietly();
    report_stop(stop);
    return 2;
  }
}

}  // namespace core2d
