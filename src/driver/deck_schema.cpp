#include "driver/deck_schema.hpp"

#include <array>
#include <string>

namespace core2d {

namespace {

using Kind = DeckField::Kind;
using Range = DeckField::Range;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Range kPositive{0.0, true, kInf, false};
constexpr Range kAny{};

constexpr const char* kDiffusion =
    "a diffusion coefficient must be positive (a zero or negative one gives infinities and NaN in the results)";
constexpr const char* kCrossSection = "a cross-section must be positive";

// NMESH and METHOD have findings of their own (what happens beyond the
// arrays, which method runs); RREFL is checked against RCORE and OMEGA against
// the method.
constinit const DeckField kDeck[] = {
    {"SIDE", "side", 2, Kind::Real, "cm", "side of the square calculation region, centred on the core's axis",
     kPositive, "the mesh pitch SIDE/NMESH has no meaning", &DeckContents::SIDE},
    {"RCORE", "rcore", 2, Kind::Real, "cm", "radius of the core disc", kPositive, "",
     &DeckContents::RCORE},
    {"RREFL", "rrefl", 2, Kind::Real, "cm", "outer radius of the reflector ring (at least RCORE for a ring)",
     kPositive, "", &DeckContents::RREFL},
    {"NMESH", "nmesh", 2, Kind::Integer, "", "nodes along each side of the square mesh", {1, false, 100, false}, "",
     nullptr, &DeckContents::NMESH},
    {"METHOD", "method", 2, Kind::Integer, "",
     "inner method: 1 point Jacobi, 2 Gauss-Seidel, 3 point over-relaxation, 4 line over-relaxation",
     {1, false, 4, false}, "", nullptr, &DeckContents::METHOD},
    {"OMEGA", "omega", 2, Kind::Real, "", "over-relaxation factor, used by point and line over-relaxation",
     {0.0, true, 2.0, true}, "", &DeckContents::OMEGA},
    {"DIFCOR", "difcor", 4, Kind::Real, "cm", "diffusion coefficient of the core", kPositive, kDiffusion,
     &DeckContents::DIFCOR},
    {"SIGCOR", "sigcor", 4, Kind::Real, "1/cm", "absorption cross-section of the core", kPositive, kCrossSection,
     &DeckContents::SIGCOR},
    {"ANICOR", "anicor", 4, Kind::Real, "1/cm",
     "production cross-section of the core (neutrons per fission times fission cross-section)", kPositive,
     "the core must produce neutrons (a core without production gives KEFF 0 or NaN)", &DeckContents::ANICOR},
    {"DIFREF", "difref", 6, Kind::Real, "cm", "diffusion coefficient of the reflector", kPositive, kDiffusion,
     &DeckContents::DIFREF},
    {"SIGREF", "sigref", 6, Kind::Real, "1/cm", "absorption cross-section of the reflector", kPositive,
     kCrossSection, &DeckContents::SIGREF},
    {"NSPEC", "nspec", 8, Kind::Integer, "", "number of individually given node records that follow",
     {0, false, kInf, false}, "", nullptr, &DeckContents::NSPEC},
};

constinit const DeckField kNode[] = {
    {"I", "i", 0, Kind::Integer, "", "node index, west to east, from 1", {1, false, 100, false}, "", nullptr, nullptr},
    {"J", "j", 0, Kind::Integer, "", "node index, south to north, from 1", {1, false, 100, false}, "", nullptr,
     nullptr},
    {"DIFF", "diff", 0, Kind::Real, "cm", "diffusion coefficient of the node", kPositive, kDiffusion, nullptr,
     nullptr},
    {"SIGMA", "sigma", 0, Kind::Real, "1/cm", "absorption cross-section of the node", kPositive, kCrossSection,
     nullptr, nullptr},
    {"ANISIF", "anisif", 0, Kind::Real, "1/cm", "production cross-section of the node", {0.0, false, kInf, false},
     "a production cross-section is zero or positive", nullptr, nullptr},
};

// The blank-separated names of the records 2, 4, 6, 8 and of a node record
// (index 0), made once from the tables.
struct RecordNames {
  std::array<std::string, 9> names;
  RecordNames() {
    for (const DeckField& f : kDeck) {
      std::string& n = names[static_cast<std::size_t>(f.record)];
      if (!n.empty()) n += ' ';
      n += f.name;
    }
    for (const DeckField& f : kNode) {
      if (!names[0].empty()) names[0] += ' ';
      names[0] += f.name;
    }
  }
};

const RecordNames& record_name_table() {
  static const RecordNames table;
  return table;
}

}  // namespace

std::span<const DeckField> deck_fields() { return kDeck; }
std::span<const DeckField> node_fields() { return kNode; }

const DeckField* find_deck_field(std::string_view n) {
  for (const DeckField& f : kDeck)
    if (n == f.name || n == f.key) return &f;
  for (const DeckField& f : kNode)
    if (n == f.name || n == f.key) return &f;
  return nullptr;
}

std::string_view record_names(int record) {
  const auto& names = record_name_table().names;
  if (record == 2 || record == 4 || record == 6 || record == 8) return names[static_cast<std::size_t>(record)];
  if (record >= 10) return names[0];
  return {};
}

}  // namespace core2d
