// A front end that runs a deck held in memory and hands back everything of
// the run as one typed value: the bytes the program would leave (console,
// core.out, core.pla, core.txt), its figures and history (RunOutcome), the
// flux and class grids, and the stop, if any, as a structured value.  It
// touches no file.  The Python package and the page read runs through this
// and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.hpp"

namespace core2d {

// The outputs of a run in memory are held to this many bytes by default.
inline constexpr std::size_t kDefaultOutputBudget = std::size_t{256} << 20;

struct MemoryOptions {
  RunOptions run;
  // The deck's file name as the caller gave it: the read reports name it.
  std::string deck_name = "core.dat";
  // The bytes that the four outputs may hold together (0: no limit).  A run
  // that would pass it stops with a RunStop of kind OutputLimit, its outputs
  // kept up to the budget.
  std::size_t max_output_bytes = kDefaultOutputBudget;
};

struct MemoryRun {
  std::string console, out, pla, txt;  // every byte, CR LF record ends
  int status = 0;                      // as the program's: 0 completed, 2 stopped
  RunOutcome outcome;                  // figures, history, the stop
  // The mesh as the node records give it (NMESH nodes a side, 0 when the run
  // set up none): node positions DELTA*I - HDELTA (cm, the same along x and
  // y), and PHI and CLASS with node (I, J) at [(J-1)*NMESH + (I-1)], rows
  // from south to north.
  std::int32_t NMESH = 0;
  double DELTA = 0.0;
  std::vector<double> x;
  std::vector<double> flux, material_class;
  long long core_nodes = 0;  // nodes of class 2 (core)
  std::unique_ptr<Storage> storage;  // the run's arrays and scalars
};

// Where the run's core map would change if RCORE (core) or RREFL
// (reflector) moved and the rest of the deck stayed: the node radii it
// crosses (cm, ascending; see class_steps).  The run's KEFF holds, up to the
// outer stop test's tolerance, for RCORE from the largest core step at or
// below it to the next (only the initial source, a cosine over RCORE,
// differs in between), and exactly so for RREFL.  Empty for a run that set
// up no mesh.
struct RadiusSteps {
  std::vector<double> core, reflector;
};
RadiusSteps radius_steps(const MemoryRun& r);

// Runs `deck` (the text of core.dat) with `answer` (the console input, e.g.
// "0\n") as the program would in a directory holding only that deck.
MemoryRun run_in_memory(std::string_view deck, std::string_view answer, const MemoryOptions& options);
MemoryRun run_in_memory(std::string_view deck, std::string_view answer, const RunOptions& options = {});

}  // namespace core2d
