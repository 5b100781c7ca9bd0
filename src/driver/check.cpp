#include "driver/check.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "driver/deck_schema.hpp"
#include "driver/methods.hpp"
#include "model/core_map.hpp"
#include "outer/power_iteration.hpp"
#include "records/field.hpp"
#include "records/free_form.hpp"
#include "records/output_channel.hpp"
#include "report/sink.hpp"
#include "solvers/workspace.hpp"
#include "report/layouts.hpp"

namespace core2d {

namespace {

// A deck value as a user wrote it, near enough: shortest of %g up to 10
// significant digits.
std::string num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

std::string num(long long v) { return std::to_string(v); }

constexpr double kInnerCapSweeps = kInnerCap;
// The caps as the messages write them.
std::string outer_cap_text() { return grouped(kOuterCap); }
std::string inner_cap_text() { return grouped(kInnerCap); }

// The range of a value of the deck's schema under its name: "1 to 100",
// "0 < OMEGA < 2".
std::string span_of(std::string_view name) {
  return range_text(find_deck_field(name)->range, name);
}

// How a value lies outside a range that starts at zero.
const char* outside_words(double v) { return v == 0 ? " is zero" : v < 0 ? " is negative" : " is out of range"; }

std::string megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
  return text;
}

// Whether an individually given node brings a production cross-section of
// its own.
bool node_production(const DeckContents& d) {
  return std::any_of(d.nodes.begin(), d.nodes.end(), [](const DeckNode& n) { return n.ANISIF.has_value(); });
}

// What a core production ANICOR of zero or below gives when no node brings
// one of its own.  The iteration is linear in ANISIF: a negative one makes
// every new fission source negative, the first KEFF negative, and from then
// on the flux, divided by that KEFF, positive again, so that KEFF settles on
// the negative of the core's KEFF with production -ANICOR.
std::string no_production(double ANICOR) {
  if (ANICOR == 0)
    return "the core produces no neutrons: the fission source is zero after the first outer iteration, KEFF 0, "
           "then NaN (0/0); the run goes through " + outer_cap_text() + " outer iterations and reports KEFF NaN";
  return "a negative production makes the fission source negative: the run reports a negative KEFF, minus the "
         "KEFF of the same core with ANICOR " + num(-ANICOR) + ", and a reactivity and peaking factor that mean nothing";
}

void check_values(const DeckContents& d, std::vector<Finding>& f) {
  const long long head = d.value_lines[0];
  auto problem = [&f](long long line, const char* code, std::string message) {
    f.push_back({Finding::Kind::Problem, line, code, std::move(message)});
  };

  // The values whose range alone decides (SIDE on record 2, the materials on
  // records 4 and 6), each with the schema's reason.
  auto range_rules = [&](bool head_record) {
    for (const DeckField& field : deck_fields()) {
      const double v = field.get(d);
      if ((field.record == 2) != head_record || *field.outside == '\0' || field.range.contains(v)) continue;
      const long long line = d.value_lines[static_cast<std::size_t>(field.record / 2 - 1)];
      if (head_record) {
        problem(line, field.key, std::string(field.name) + " " + num(v) + " is not positive: " + field.outside);
      } else if (field.real == &DeckContents::ANICOR && !node_production(d)) {
        problem(line, "material", std::string(field.name) + " " + num(v) + outside_words(v) + ": " + no_production(v));
      } else {
        problem(line, "material", std::string(field.name) + " " + num(v) + outside_words(v) + ": " + field.outside);
      }
    }
  };
  range_rules(true);
  if (!find_deck_field("NMESH")->range.contains(d.NMESH)) {
    std::string effect;
    if (d.NMESH < 1)
      effect = "the mesh has no node: the run goes through " + outer_cap_text() + " outer iterations to KEFF NaN";
    else if (d.NMESH == 101)
      effect = "the zero-flux ring would lie beyond the arrays: the run stops at the first inner solve";
    else
      effect = "the mesh is larger than the arrays: the run stops when it builds the core map";
    problem(head, "nmesh", "NMESH " + num(static_cast<long long>(d.NMESH)) + " is outside " + span_of("NMESH") + ": " + effect);
  }
  const Method* method = find_method(d.METHOD);
  if (method == nullptr)
    problem(head, "method",
            "METHOD " + num(static_cast<long long>(d.METHOD)) + " is not " + span_of("METHOD") +
                ": no inner method runs, so the flux never changes; the run goes through " + outer_cap_text() +
                " outer iterations and reports KEFF NaN");
  if (method != nullptr && method->uses_omega && !(d.OMEGA > kOmegaLower && d.OMEGA < kOmegaUpper)) {
    std::string effect;
    if (d.OMEGA == 0)
      effect = "no sweep changes the flux; every inner solve ends after two sweeps and the run stops after "
               "two outer iterations with a meaningless KEFF";
    else if (d.OMEGA == 2)
      effect = "the sweep changes oscillate without end; the first inner solve runs to the cap of " + inner_cap_text() +
               " sweeps";
    else
      effect = "the flux grows without bound to NaN; the run goes through " + outer_cap_text() + " outer iterations to NaN "
               "results";
    problem(head, "omega",
            "OMEGA " + num(d.OMEGA) + " is outside " + span_of("OMEGA") + ", where over-relaxation converges: " + effect);
  }
  if (d.RREFL < d.RCORE)
    problem(head, "radii",
            "RREFL " + num(d.RREFL) + " is below RCORE " + num(d.RCORE) +
                ": there is no reflector ring; the core meets the absorbing region outside");

  range_rules(false);

  for (const DeckNode& n : d.nodes) {
    const std::string node = "node (" + num(static_cast<long long>(n.I)) + "," + num(static_cast<long long>(n.J)) + ")";
    if (d.NMESH >= 1 && (n.I > d.NMESH || n.J > d.NMESH)) {
      problem(n.line, "node",
              node + " lies outside the " + num(static_cast<long long>(d.NMESH)) + " x " +
                  num(static_cast<long long>(d.NMESH)) + " mesh: its data are stored but never used");
      continue;
    }
    const std::optional<double> given[] = {n.DIFF, n.SIGMA, n.ANISIF};
    for (std::size_t k = 0; k < 3; ++k) {
      const DeckField& field = node_fields()[k + 2];
      if (!given[k] || field.range.contains(*given[k])) continue;
      problem(n.line, "material",
              node + ": " + field.name + " " + num(*given[k]) + outside_words(*given[k]) + ": " + field.outside);
    }
  }
}

void check_tolerance(const DeckContents& d, std::vector<Finding>& f) {
  const Method* method = find_method(d.METHOD);
  if (method == nullptr || d.NMESH < 1 || d.NMESH > kMaxMesh || !(d.ANICOR > 0)) return;
  // An OMEGA outside the range is reported as "omega".
  if (method->uses_omega && !(d.OMEGA > kOmegaLower && d.OMEGA < kOmegaUpper)) return;
  const ToleranceEstimate e = estimate_tolerance(d);
  if (!e.likely_stall) return;
  std::string how = method->title;
  if (method->uses_omega) how += " at OMEGA " + num(d.OMEGA);
  char figures[200];
  std::snprintf(figures, sizeof figures,
                "the flux is expected to peak near %.2g n/(cm2.s), where one rounding step is %g, and %s on this "
                "%d x %d mesh keeps changing some node by about %.0f rounding steps (%.2g)",
                e.peak_flux, e.ulp, how.c_str(), d.NMESH, d.NMESH, e.noise_ulps, e.floor);
  f.push_back({Finding::Kind::Problem, d.value_lines[0], "tolerance",
               std::string("the inner tolerance 1.0 is unlikely to be reached: ") + figures +
                   "; an inner solve would then run to the cap of " + inner_cap_text() + " sweeps and write about " +
                   megabytes(kInnerCapSweeps * progress_record_bytes(d.METHOD)) +
                   " to core.out (lower OMEGA, another method, or see \"Limits and pitfalls\" in the guide)"});
}

// The first token of `text` (blanks, tabs and commas separate tokens).
std::string_view first_token(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t,");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_first_of(" \t,/", begin);
  return text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// A comma between two digits, as a decimal comma writes it ("0,0250"): the
// whole token around it, or "" when the record has none.
std::string decimal_comma(std::string_view text) {
  for (std::size_t k = 1; k + 1 < text.size(); ++k) {
    if (text[k] != ',' || !std::isdigit(static_cast<unsigned char>(text[k - 1])) ||
        !std::isdigit(static_cast<unsigned char>(text[k + 1])))
      continue;
    std::size_t begin = text.find_last_of(" \t", k);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::size_t end = text.find_first_of(" \t", k);
    if (end == std::string_view::npos) end = text.size();
    return std::string(text.substr(begin, end - begin));
  }
  return {};
}

// A value record whose last line holds more numbers than the record takes:
// the reader passes over them without a word.  Most often a decimal comma
// split a value in two and shifted the rest.
void check_extra_values(int record, std::string_view names, long long line, std::string_view text,
                        std::string_view rest, std::vector<Finding>& f) {
  const std::string_view token = first_token(rest);
  double value = 0;
  if (token.empty() || !parse_double(token, value)) return;
  std::string_view shown = rest.substr(rest.find_first_not_of(" \t,"));
  while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.remove_suffix(1);
  std::string message = "record " + std::to_string(record) + " (" + std::string(names) +
                        ") holds more values than it takes: \"" + std::string(shown) + "\" is not read";
  const std::string comma = decimal_comma(text);
  if (!comma.empty()) {
    message += "; a decimal comma? the comma in \"" + comma +
               "\" separates two values, which shifts the values after it: write decimals with a point";
  }
  f.push_back({Finding::Kind::Problem, line, "extra", std::move(message)});
}

void check_records(const DeckContents& d, std::vector<Finding>& f) {
  for (int k = 0; k < 4; ++k) {
    const int record = 2 * k + 2;
    if (d.value_lines[k] == 0) continue;
    check_extra_values(record, record_names(record), d.value_lines[k], d.value_texts[k], d.value_rests[k], f);
  }
  for (std::size_t k = 0; k < d.nodes.size(); ++k) {
    const DeckNode& n = d.nodes[k];
    check_extra_values(10 + static_cast<int>(k), record_names(10), n.line, n.text, n.rest, f);
  }
}

// A field of the final block as core.out prints it (F12.9), without its
// leading blanks.
std::string printed(double v) {
  char field[12];
  render_fixed(field, 12, 9, v);
  std::string text(field, 12);
  return text.substr(text.find_first_not_of(' '));
}

// A KEFF so small that the outer stop test, an absolute change below
// kKeffTolerance, is met by any two estimates below it: the run ends at its
// second outer iteration, whatever the flux.  `exact`: the trial made the
// run's own arithmetic (converged, no inner solve capped), and its figures
// are the run's.
void note_tiny_keff(const DeckContents& d, const Storage& s, bool exact, std::int32_t IEXT,
                    std::vector<Finding>& f) {
  char keff[32];
  std::snprintf(keff, sizeof keff, "%.3g", s.KEFF);
  const double REACT = (s.KEFF - 1.0) / s.KEFF;  // as the final block forms it
  std::string message = "KEFF comes out at " + std::string(keff) + ", below the outer stop test's " + num(kKeffTolerance) +
                        " (the core produces almost nothing against its absorption and leakage: ANICOR " +
                        num(d.ANICOR) + " 1/cm): two successive estimates that small always differ by less than the "
                        "test, so it is met at once, whatever the flux, and the run ends unconverged";
  if (exact) {
    message += " after " + std::to_string(IEXT) + " outer iterations; core.out prints KEFF " + printed(s.KEFF) +
               " and a reactivity of " + printed(REACT);
  } else {
    message += "; core.out prints KEFF about " + printed(s.KEFF);
  }
  if (s.KEFF == 0)
    message += " (the update KEFF*SUMSOU/OLDSUM multiplies two numbers whose product is below the smallest double: "
               "it underflows to zero)";
  f.push_back({Finding::Kind::Problem, d.value_lines[1], "subcritical", std::move(message)});
}

// When nothing else is found: the first outer iterations of the run, a few
// hundred sweeps each at most, on nothing but memory (some 40 ms on the
// largest mesh).  A NaN or infinite KEFF there stays so
// to the end of the run.
void check_trial(const DeckContents& d, std::vector<Finding>& f) {
  constexpr std::int32_t kOuter = kTrialOuter, kInner = kTrialInner;
  for (const Finding& x : f)
    if (x.kind == Finding::Kind::Problem) return;
  if (d.NMESH < 1 || d.NMESH > kMaxMesh || find_method(d.METHOD) == nullptr) return;
  auto s = std::make_unique<Storage>();
  set_up_model(d, *s);
  const double source = s->SUMSOU;
  std::string console, out, pla, txt;
  OutputBudget budget{std::size_t{1} << 20};
  OutputChannel c0(0, "standard output", console, &budget), c6(6, "core.out", out, &budget),
      c7(7, "core.pla", pla, &budget), c8(8, "core.txt", txt, &budget);
  Sink sink{c0, c6, c7, c8, false};
  // Whether an inner solve of the trial reached its cap: if none did and the
  // trial converged, it made the very arithmetic of the run.
  struct Caps : RunObserver {
    bool capped = false;
    void inner_done(std::int32_t, std::int32_t, bool cap, double) override { capped = capped || cap; }
  } caps;
  sink.observer = &caps;
  auto work = std::make_unique<Workspace>();
  OuterResult trial;
  try {
    trial = power_iteration(*s, *work, sink, kOuter, kInner);
  } catch (const RunStop&) {
    return;
  }
  if (std::isfinite(s->KEFF)) {
    if (std::fabs(s->KEFF) < kKeffTolerance) note_tiny_keff(d, *s, trial.IEXT <= kOuter && !caps.capped, trial.IEXT, f);
    return;
  }
  std::string why;
  if (!std::isfinite(source))
    why = "the initial fission source is not finite (a core radius of zero, or node positions so far out that "
          "their squares overflow)";
  else if (source == 0)
    why = "no node carries an initial fission source: no node centre lies in the core disc as the mesh draws it "
          "(an individually given node keeps the source of its position), so the first outer iteration divides "
          "zero by zero";
  else
    why = "the arithmetic overflows or divides zero by zero";
  f.push_back({Finding::Kind::Problem, d.value_lines[0], "keff",
               std::string("the first ") + std::to_string(kOuter) + " outer iterations of the run, tried, give KEFF " +
                   (std::isnan(s->KEFF) ? "NaN" : "infinite") + ": " + why + "; the run would report no meaningful "
                   "result"});
}

// The area of the core disc within the square region (cm2): the whole disc
// when it fits, the square when the disc covers it, else the disc less the
// four segments beyond the sides (which do not overlap while the disc leaves
// the corners out).
double disc_in_region(double RCORE, double SIDE) {
  const double a = 0.5 * SIDE, r = RCORE;
  if (r <= a) return std::acos(-1.0) * r * r;
  if (r * r >= 2.0 * a * a) return SIDE * SIDE;
  const double segment = r * r * std::acos(a / r) - a * std::sqrt(r * r - a * a);
  return std::acos(-1.0) * r * r - 4.0 * segment;
}

// A mesh too coarse to draw the core disc: fewer than kAcross pitches across
// the disc (within the region), or a drawn core whose area is off the disc's
// by more than kAreaOff.  The run then computes KEFF for the cells the mesh
// draws, and the peaking factor, which spreads their power over the disc's
// area pi*RCORE^2, comes out scaled by that area over theirs.
void check_mesh(const DeckContents& d, const Storage& s, long long core, double modelled, std::vector<Finding>& f) {
  constexpr double kAcross = 3.0;
  constexpr double kAreaOff = 0.25;
  const double drawn = disc_in_region(d.RCORE, d.SIDE);
  // No disc (a radius of zero) or sizes whose squares overflow: the trial
  // run's finding tells what the run gives.
  if (!(drawn > 0) || !std::isfinite(drawn) || !std::isfinite(modelled)) return;
  const double across = std::min(2.0 * d.RCORE, d.SIDE) / s.DELTA;
  const double off = (modelled - drawn) / drawn;
  if (!(across < kAcross) && !(std::fabs(off) > kAreaOff)) return;
  const bool cut = 2.0 * d.RCORE > d.SIDE;
  char text[640];
  std::snprintf(text, sizeof text,
                "NMESH %d is too coarse to draw the core disc: the disc%s is %.3g mesh pitches of %.4g cm across, "
                "and the mesh draws it as %lld cell%s, %.6g cm2 against %.6g cm2 (%+.1f%%); the run computes KEFF for "
                "those cells, and the peaking factor, which spreads their power over the disc's %.6g cm2, comes out "
                "scaled by %.3g",
                d.NMESH, cut ? " (its part within the region)" : "", across, s.DELTA, core, core == 1 ? "" : "s", modelled, drawn,
                100.0 * off, s.PI * d.RCORE * d.RCORE, s.PI * d.RCORE * d.RCORE / modelled);
  f.push_back({Finding::Kind::Problem, d.value_lines[0], "mesh", text});
}

void note_core_map(const DeckContents& d, std::vector<Finding>& f) {
  if (d.NMESH < 1 || d.NMESH > kMaxMesh || !(d.SIDE > 0)) return;
  // The map the run builds: the core map, then the individually given nodes.
  auto s = std::make_unique<Storage>();
  apply_deck_head(d, *s);
  build_core_map(*s);
  for (const DeckNode& n : d.nodes) s->CLASS[n.J][n.I] = kIndividual;
  long long core = 0, reflector = 0, individual = 0, outside = 0;
  for (int J = 1; J <= d.NMESH; ++J)
    for (int I = 1; I <= d.NMESH; ++I) {
      const double c = s->CLASS[J][I];
      if (c == kCore) ++core;
      else if (c == kReflector) ++reflector;
      else if (c == kIndividual) ++individual;
      else ++outside;
    }
  const long long head = d.value_lines[0];
  if (core == 0 && individual == 0) {
    f.push_back({Finding::Kind::Problem, head, "core",
                 "no node lies in the core disc of radius " + num(d.RCORE) + " cm (mesh pitch " + num(s->DELTA) +
                     " cm): there is no fission source, and the run reports KEFF NaN"});
  }
  const double disc = s->PI * d.RCORE * d.RCORE;
  const double modelled = static_cast<double>(core) * s->DELTA * s->DELTA;
  if (core > 0) check_mesh(d, *s, core, modelled, f);
  char text[256];
  const double off = 100.0 * (modelled - disc) / disc;
  if (disc > 0 && std::isfinite(off)) {
    std::snprintf(text, sizeof text, "%.6g cm2 against the disc's %.6g cm2 (%+.1f%%)", modelled, disc, off);
  } else {
    std::snprintf(text, sizeof text, "%.6g cm2", modelled);
  }
  f.push_back({Finding::Kind::Note, 0, "core",
               "the mesh models the core with " + num(core) + (core == 1 ? " node of " : " nodes of ") + num(s->DELTA) +
                   " cm: " + text});
  f.push_back({Finding::Kind::Note, 0, "nodes",
               num(core) + " core, " + num(reflector) + " reflector, " + num(individual) + " individually given and " +
                   num(outside) + " outside nodes in the " + num(static_cast<long long>(d.NMESH)) + " x " +
                   num(static_cast<long long>(d.NMESH)) + " mesh"});
}

}  // namespace

int progress_record_bytes(std::int32_t METHOD) {
  const Method* method = find_method(METHOD);
  return method ? layouts::inner_progress_bytes(method->unit->progress_word) : 0;
}

ToleranceEstimate estimate_tolerance(const DeckContents& d) {
  ToleranceEstimate e;
  // The initial source peaks at 1.84e13 on the core's axis, and the power
  // iteration keeps the source total near its start, so the flux settles
  // near 1.84e13/ANICOR at the peak.
  e.peak_flux = 1.84e13 / d.ANICOR;
  e.ulp = std::ldexp(1.0, std::ilogb(e.peak_flux) - 52);
  // The smallest largest-change a long inner solve reaches, in units in the
  // last place of the peak flux: a lower envelope of measured runs of the
  // examples (pwr-core 50 x 50, pwr100 100 x 100, small-core 10 x 10) with
  // their materials scaled by 1e-6, so that the flux sat near 1e21 and every
  // solve stalled; the lowest change over sweeps 20,000 to 40,000 of the
  // stalled solve, SOR / LOR:
  //   OMEGA        1.5    1.7    1.8    1.85   1.9    1.95   1.98
  //   100 x 100   3/3    5/4    7/5    9/6    11/8   18/11  28/16
  //    50 x 50    3/3   3.5/4   5/5    7/5.5 9.5/7 13.5/9  22/13.5
  //    10 x 10    2/2   2.5/4  2.5/2  3.5/2   4/2.5 7.75/3  12/5
  // Gauss-Seidel (and OMEGA 1) settle to no change at all.  Fits, below the
  // measured figures, are each method's own (MethodUnit::noise_ulps): SOR
  // 1.95*(2-OMEGA)^-0.62, LOR 2.17*(2-OMEGA)^-0.467, both times
  // min(1, NMESH/50)^0.65.
  // Jacobi keeps 1 to 2 ulps from 50 x 50 on: with the unscaled materials
  // scaled by 0.4, 0.3, 0.25 and 0.125 (peaks 1.7e15, 2.35e15 on 100 x 100,
  // 2.85e15, 5.8e15) it converged, then stalled at a change of 1.0 (2, 2 and
  // 1 ulps).  Checked on unscaled runs to 1,000,000 sweeps (the examples'
  // peaks 7.3e14 and 1.06e15, one ulp 0.125): pwr-core SOR 1.9 stalls at 1.0
  // (estimate 1.01), LOR 1.95 at 1.06 (1.1), pwr100 SOR 1.95 at 2.25 (1.56);
  // pwr-core SOR 1.85 (0.79) and small-core SOR 1.95 (0.55) converge;
  // small-core SOR 1.98 stalls at 1.44 where the estimate (0.96) is short.
  const double mesh = std::pow(std::min(1.0, d.NMESH / 50.0), 0.65);
  const Method* method = find_method(d.METHOD);
  e.noise_ulps = method ? method->unit->noise_ulps(d.NMESH, d.OMEGA, mesh) : 0.0;
  e.floor = e.noise_ulps * e.ulp;
  // Equality does not converge: a floor of exactly 1.0 stalls too.
  e.likely_stall = e.floor >= 1.0;
  return e;
}

std::vector<Finding> check_deck(const DeckContents& deck) {
  std::vector<Finding> f;
  check_values(deck, f);
  check_records(deck, f);
  check_tolerance(deck, f);
  note_core_map(deck, f);
  check_trial(deck, f);
  // Problems first in deck order (a stable sort keeps each line's order),
  // then the notes.
  std::stable_sort(f.begin(), f.end(), [](const Finding& a, const Finding& b) {
    if (a.kind != b.kind) return a.kind == Finding::Kind::Problem;
    return a.line < b.line;
  });
  return f;
}

std::string format_findings(const std::vector<Finding>& findings, std::string_view deck_name) {
  std::string t;
  int problems = 0;
  for (const Finding& f : findings) {
    t += deck_name;
    if (f.line > 0) t += ":" + std::to_string(f.line);
    const bool problem = f.kind == Finding::Kind::Problem;
    problems += problem;
    t += problem ? ": problem [" : ": note [";
    t += f.code + "]: " + f.message + "\n";
  }
  t += std::string(deck_name) + ": ";
  t += problems == 0 ? std::string("no problem found") :
                       std::to_string(problems) + (problems == 1 ? " problem" : " problems");
  t += "\n";
  return t;
}

int check_status(const std::vector<Finding>& findings) {
  for (const Finding& f : findings)
    if (f.kind == Finding::Kind::Problem) return 1;
  return 0;
}

}  // namespace core2d
