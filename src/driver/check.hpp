// A look at an input deck before it is run: values the run cannot use well,
// inner solves that are unlikely to get under the absolute tolerance, and the
// size of the modelled core.  Nothing is run and no file is touched; any
// front end can show the findings (the program's --check prints them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/deck.hpp"

namespace core2d {

struct Finding {
  enum class Kind {
    Problem,  // the run will not give a meaningful result, or not in time
    Note      // for information: the core model as the mesh draws it
  };
  Kind kind = Kind::Problem;
  long long line = 0;  // the deck line the finding stands on (0: none)
  std::string code;    // short and stable: "method", "omega", "tolerance"...
  std::string message;
};

// When no rule finds a problem, the check tries the run's first kTrialOuter
// outer iterations (at most kTrialInner sweeps an inner solve): a KEFF that is
// NaN or infinite there is a problem ("keff").  NaN stays NaN, so a run with
// no more iterations than these that ends on a NaN KEFF is always found.
inline constexpr std::int32_t kTrialOuter = 20;
inline constexpr std::int32_t kTrialInner = 200;

// The findings on a deck as read_deck gives it, in deck order of the values
// concerned, the notes last.
std::vector<Finding> check_deck(const DeckContents& deck);

// The estimate behind the "tolerance" finding, for a deck whose METHOD,
// NMESH and ANICOR are usable.
struct ToleranceEstimate {
  double peak_flux = 0;    // expected peak flux, n/(cm2.s)
  double ulp = 0;          // one unit in the last place of peak_flux
  double noise_ulps = 0;   // the smallest sweep change rounding leaves, in ulps
  double floor = 0;        // noise_ulps * ulp: the lowest Max. Error expected
  bool likely_stall = false;  // floor >= 1.0: the tolerance is not reached
};
ToleranceEstimate estimate_tolerance(const DeckContents& deck);

// The findings as the program prints them, one per line:
//   core.dat:2: problem [method]: ...
//   core.dat: note [core]: ...
// and a closing line with the count of problems.
std::string format_findings(const std::vector<Finding>& findings, std::string_view deck_name);

// Bytes one inner progress record of METHOD takes in core.out, CR LF
// included, as the report forms it (layouts::inner_progress_bytes); 0 for a METHOD that runs
// no inner solve.
int progress_record_bytes(std::int32_t METHOD);

// 1 when a finding is a problem, 0 otherwise (the exit status of --check).
int check_status(const std::vector<Finding>& findings);

}  // namespace core2d
