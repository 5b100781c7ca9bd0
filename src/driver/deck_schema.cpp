/*
 * Describes every deck value once, in two constant tables: one for records 2, 4, 6 and 8, one for
 * a node record. Each entry carries names, record, kind, unit, meaning, meaningful range, the
 * reason a value outside it fails, and member pointers into DeckContents. deck_fields hands out a
 * copy made on first call, with METHOD's range taken from the method table, and find_deck_field
 * searches that copy and then the node table. record_names and record_title map record numbers to
 * the tables' name lists and group titles. range_text writes a Range with each bound in its fewest
 * digits.
 */
#include "driver/deck_schema.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "model/storage.hpp"
#include "solvers/methods.hpp"

namespace core2d {

namespace {

using Kind = DeckField::Kind;
using Range = DeckField::Range;

// An infinite bound counts as no bound: range_text tests std::isfinite and writes nothing for it.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Zero itself is excluded, so range_text writes this as "> 0".
constexpr Range kPositive{0.0, true, kInf, false};
// Zero included, written "≥ 0".
constexpr Range kNotNegative{0.0, false, kInf, false};
// Nodes 1 to 100 along a side: the arrays end at 101, which the zero-flux
// ring NMESH+1 needs.
constexpr Range kNodeIndex{1, false, kUpper - 1, false};
// Filled in from the method table when the table is first asked for.
constexpr Range kMethodNumbers{};

// Shared by DIFCOR, DIFREF and the node's DIFF, so the three report the same reason.
constexpr const char* kDiffusion =
    "a diffusion coefficient must be positive (a zero or negative one gives infinities and NaN in the results)";
// Shared by SIGCOR, SIGREF and the node's SIGMA.
constexpr const char* kCrossSection = "an absorption cross-section is zero or positive";

// NMESH and METHOD have findings of their own (what happens beyond the
// arrays, which method runs); RREFL is checked against RCORE and OMEGA against
// the method.
constinit const DeckField kDeck[] = {
    {"SIDE", "side", 2, Kind::Real, "cm", "side of the square calculation region, centred on the core's axis",
     kPositive, "the mesh pitch SIDE/NMESH has no meaning", &DeckContents::SIDE},
    {"RCORE", "rcore", 2, Kind::Real, "cm", "radius of the core disc", kPositive, "",
     &DeckContents::RCORE},
    {"RREFL", "rrefl", 2, Kind::Real, "cm", "outer radius of the reflector ring (equal to RCORE: no reflector)",
     kPositive, "", &DeckContents::RREFL},
    {"NMESH", "nmesh", 2, Kind::Integer, "", "nodes along each side; the mesh has NMESH² nodes", kNodeIndex, "",
     nullptr, &DeckContents::NMESH},
    {"METHOD", "method", 2, Kind::Integer, "",
     "inner method (the table of methods)",
     kMethodNumbers, "", nullptr, &DeckContents::METHOD},
    {"OMEGA", "omega", 2, Kind::Real, "", "over-relaxation factor, used by the methods that over-relax, but always read",
     {kOmegaLower, true, kOmegaUpper, true}, "", &DeckContents::OMEGA},
    {"DIFCOR", "difcor", 4, Kind::Real, "cm", "diffusion coefficient of the core", kPositive, kDiffusion,
     &DeckContents::DIFCOR},
    {"SIGCOR", "sigcor", 4, Kind::Real, "1/cm", "absorption cross-section of the core", kNotNegative, kCrossSection,
     &DeckContents::SIGCOR},
    {"ANICOR", "anicor", 4, Kind::Real, "1/cm",
     "production cross-section of the core (neutrons per fission times fission cross-section)", kPositive,
     "the core must produce neutrons (a core without production gives KEFF 0 or NaN)", &DeckContents::ANICOR},
    {"DIFREF", "difref", 6, Kind::Real, "cm", "diffusion coefficient of the reflector", kPositive, kDiffusion,
     &DeckContents::DIFREF},
    {"SIGREF", "sigref", 6, Kind::Real, "1/cm", "absorption cross-section of the reflector", kNotNegative,
     kCrossSection, &DeckContents::SIGREF},
    {"NSPEC", "nspec", 8, Kind::Integer, "", "number of individually given nodes",
     {0, false, kInf, false}, "", nullptr, &DeckContents::NSPEC},
};

// Both member pointers are null here, so DeckField::get is not for these entries; a node's values
// live in a DeckNode.
constinit const DeckField kNode[] = {
    {"I", "i", 0, Kind::Integer, "", "node index, west to east, from 1", kNodeIndex, "", nullptr, nullptr},
    {"J", "j", 0, Kind::Integer, "", "node index, south to north, from 1", kNodeIndex, "", nullptr,
     nullptr},
    {"DIFF", "diff", 0, Kind::Real, "cm", "diffusion coefficient of the node", kPositive, kDiffusion, nullptr,
     nullptr},
    {"SIGMA", "sigma", 0, Kind::Real, "1/cm", "absorption cross-section of the node", kNotNegative, kCrossSection,
     nullptr, nullptr},
    {"ANISIF", "anisif", 0, Kind::Real, "1/cm", "production cross-section of the node", kNotNegative,
     "a production cross-section is zero or positive", nullptr, nullptr},
};

// The blank-separated names of the records 2, 4, 6, 8 and of a node record
// (index 0), made once from the tables.
struct RecordNames {
  // Indexed by record number: only slots 0, 2, 4, 6 and 8 are filled, and the rest stay empty.
  std::array<std::string, 9> names;
  RecordNames() {
    for (const DeckField& f : kDeck) {
      std::string& n = names[static_cast<std::size_t>(f.record)];
      // A blank goes only between names, so record 4 gives "DIFCOR SIGCOR ANICOR" with no leading
      // or trailing blank.
      if (!n.empty()) n += ' ';
      n += f.name;
    }
    // Every node field goes to slot 0, giving "I J DIFF SIGMA ANISIF".
    for (const DeckField& f : kNode) {
      if (!names[0].empty()) names[0] += ' ';
      names[0] += f.name;
    }
  }
};

const RecordNames& record_name_table() {
  // Built on the first call only; C++ makes this initialisation thread-safe.
  static const RecordNames table;
  return table;
}

// A whole number as one ("100", not %g's "1e+02"); any other bound in the
// shortest %g that reads back as `v` (at most 17 digits do).
std::string bound_text(double v) {
  char text[32];
  // Whole numbers under 1e15 are printed with no exponent, so 100 gives "100".
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
  // Tries 1 to 17 significant digits and keeps the first text that reads back as exactly `v`. For
  // example, 0.5 stops at one digit.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  // The buffer holds the last attempt.
  return text;
}

}  // namespace

// The lambda runs once, on the first call, so methods() must be usable by then. Later calls return
// the same array.
std::span<const DeckField> deck_fields() {
  // METHOD takes the numbers of the method table, and no others.
  static const std::array<DeckField, std::size(kDeck)> fields = [] {
    std::array<DeckField, std::size(kDeck)> f;
    std::copy(std::begin(kDeck), std::end(kDeck), f.begin());
    for (DeckField& x : f) {
      // METHOD is found by its member pointer, not by its name.
      if (x.integer != &DeckContents::METHOD) continue;
      // Both bounds are included and come from the first and last entries of the method table.
      x.range = {static_cast<double>(methods().front().number), false, static_cast<double>(methods().back().number),
                 false};
    }
    return f;
  }();
  return fields;
}
// Node fields need no patch and come straight from the constant table.
std::span<const DeckField> node_fields() { return kNode; }

// Matching is exact and case-sensitive: "SIDE" and "side" match, "Side" does not. The result
// points into static storage, so it stays valid for the program's lifetime.
const DeckField* find_deck_field(std::string_view n) {
  // The patched deck copy is searched, so METHOD's range here is the method table's.
  for (const DeckField& f : deck_fields())
    if (n == f.name || n == f.key) return &f;
  for (const DeckField& f : kNode)
    if (n == f.name || n == f.key) return &f;
  return nullptr;
}

std::string_view record_names(int record) {
  const auto& names = record_name_table().names;
  if (record == 2 || record == 4 || record == 6 || record == 8) return names[static_cast<std::size_t>(record)];
  // Every record from 10 on is a node record and shares slot 0.
  if (record >= 10) return names[0];
  // Records 1, 3, 5, 7, 9 and anything below 1 get an empty view.
  return {};
}

std::string_view record_title(int record) {
  switch (record) {
    case 2: return "Geometry and method";
    case 4: return "Core";
    case 6: return "Reflector";
    case 8: return "Individually given nodes";
    // Record 8 (NSPEC) and the node records after it share one title.
    default: return record >= 10 ? "Individually given nodes" : "";
  }
}

std::string range_text(const DeckField::Range& r, std::string_view name) {
  const bool low = std::isfinite(r.lower), high = std::isfinite(r.upper);
  // Both bounds finite and included, e.g. kNodeIndex: "1 to " followed by kUpper - 1.
  if (low && high && !r.lower_open && !r.upper_open) return bound_text(r.lower) + " to " + bound_text(r.upper);
  // At least one bound is excluded, so both are written around `name`, e.g. "0 < OMEGA ≤ 2" when
  // only the lower one is open.
  if (low && high)
    return bound_text(r.lower) + (r.lower_open ? " < " : " ≤ ") + std::string(name) + (r.upper_open ? " < " : " ≤ ") +
           bound_text(r.upper);
  // Only a lower bound: kPositive gives "> 0".
  if (low) return (r.lower_open ? "> " : "≥ ") + bound_text(r.lower);
  if (high) return (r.upper_open ? "< " : "≤ ") + bound_text(r.upper);
  // Neither bound is finite, as in the unpatched kMethodNumbers.
  return "any";
}

}  // namespace core2d
