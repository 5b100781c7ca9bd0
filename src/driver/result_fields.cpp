/*
 * Lists the figures a front end can take from an in-memory run as a constant table. Each entry
 * holds key, label, unit, description, kind and group, an optional pointer to the report layout
 * that prints it, and an accessor that reads the figure from a MemoryRun as an optional double.
 * Two further tables describe the run's node arrays and its per-iteration history columns, by
 * name, unit and meaning only. ResultField::format walks a layout's items to find where and how
 * its last number is printed. printed_time uses that to round the processing time the way the
 * report does. Lookups go by key, and kind_name and group_name spell the enums for the front ends.
 */
#include "driver/result_fields.hpp"

#include <array>
#include <charconv>

#include "model/core_map.hpp"
#include "report/layouts.hpp"

namespace core2d {

namespace {

using Value = std::optional<double>;

// Shorthand so every accessor reads the run's outcome the same way.
const RunOutcome& out(const MemoryRun& m) { return m.outcome; }

// Jacobi figures exist only for a method that reports them.
Value jacobi(const MemoryRun& m, double v) {
  // A method that does not report these figures gets no value (nullopt), not a meaningless number.
  // spectral_radius and optimal_omega both pass through here.
  return out(m).reports_spectral_radius ? Value(v) : std::nullopt;
}

// The neutron balance's unit: a rate per cm of core height.
constexpr std::string_view kBalanceUnit = "n/(cm.s)";

// The balance of the nodes of one CLASS.
const RegionBalance& region(const MemoryRun& m, double CLASS) { return out(m).balance.of_class(CLASS); }
// The processing time as the final block prints it: the wall time rounded to
// the record's decimals (0.01 s), so that a front end shows what the report
// shows rather than the clock's difference (0.029999999998835847).  Rounded
// as the record's field rounds it, from the exact binary value, but in a
// field wide enough for any time: a time too wide for the record's seven
// columns (printed as asterisks) keeps its hundredths here.
Value printed_time(double seconds);

using K = FigureKind;
using G = FigureGroup;
namespace L = layouts;

// The order here is the order result_fields hands out. Entries whose layout pointer is null have
// no printed format, so format() returns a default FigureFormat for them. Accessors that produce
// counts or flags convert to double: outer_converged becomes 1.0 or 0.0.
const std::array kFields{
    ResultField{"keff", "KEFF", "", "the final KEFF", K::real, G::iteration, &L::FINAL_ITERATION,
                [](const MemoryRun& m) -> Value { return out(m).KEFF; }},
    ResultField{"outer_iterations", "Outer iterations", "", "outer iterations run", K::count, G::iteration,
                nullptr, [](const MemoryRun& m) -> Value { return out(m).outer_iterations; }},
    ResultField{"outer_converged", "Outer iteration converged", "",
                "false when the outer cap was reached (the report then names iteration cap + 1)", K::flag,
                G::iteration, nullptr, [](const MemoryRun& m) -> Value { return out(m).outer_converged ? 1.0 : 0.0; }},
    ResultField{"inner_sweeps", "Sweeps of the inner solves", "",
                "sweeps of all the inner solves (0 for a METHOD outside the table, which runs none)", K::count,
                G::iteration, nullptr,
                [](const MemoryRun& m) -> Value { return static_cast<double>(out(m).inner_sweeps); }},
    ResultField{"inner_capped", "Inner solves capped", "", "inner solves that reached their cap", K::count,
                G::iteration, nullptr,
                [](const MemoryRun& m) -> Value { return static_cast<double>(out(m).inner_capped); }},
    ResultField{"reactivity", "Reactivity", "", "(KEFF - 1)/KEFF", K::real, G::final_block, &L::REACTIVITY,
                [](const MemoryRun& m) -> Value { return out(m).results.REACT; }},
    ResultField{"power", "Total thermal power", "W", "total thermal power", K::real, G::final_block, &L::POWER,
                [](const MemoryRun& m) -> Value { return out(m).results.POWER; }},
    ResultField{"average_flux", "Average flux", "n/(cm2.s)", "average flux over the core, weighted by production",
                K::real, G::final_block, &L::FLUX, [](const MemoryRun& m) -> Value { return out(m).results.AVFLUX; }},
    ResultField{"peaking_factor", "Radial peaking factor", "",
                "radial peaking factor: the largest node power density over the average", K::real, G::final_block,
                &L::PEAKING, [](const MemoryRun& m) -> Value { return out(m).results.PEAK; }},
    ResultField{"power_density_max", "Maximum power density", "W/cm3", "the largest node power density", K::real,
                G::final_block, nullptr, [](const MemoryRun& m) -> Value { return out(m).results.PDMAX; }},
    ResultField{"power_density_average", "Average power density", "W/cm3",
                "the power over the volume of the core cylinder, PI*RCORE**2 times the core height 365.76 cm", K::real,
                G::final_block, nullptr, [](const MemoryRun& m) -> Value { return out(m).results.PDAVG; }},
    ResultField{"processing_time", "Processing time", "s",
                "wall time of the power iteration, as the report gives it (0.01 s resolution)", K::real,
                G::final_block, &L::TIME, [](const MemoryRun& m) -> Value { return printed_time(out(m).TPROC); }},
    ResultField{"spectral_radius", "Spectral radius (Jacobi)", "",
                "the Jacobi matrix's spectral radius, for a method that reports it", K::real, G::jacobi,
                &L::SPECTRAL_RADIUS, [](const MemoryRun& m) { return jacobi(m, out(m).outer.SPRAD); }},
    ResultField{"optimal_omega", "Optimal OMEGA", "",
                "the optimal over-relaxation factor, for a method that reports it", K::real, G::jacobi,
                &L::OPTIMAL_PARAMETER, [](const MemoryRun& m) { return jacobi(m, out(m).OMEOPT); }},
    ResultField{"core_area", "Core area", "cm2", "the nodes of class 2 (core), count * DELTA**2", K::real,
                G::core_map, nullptr,
                [](const MemoryRun& m) -> Value { return static_cast<double>(m.core_nodes) * (m.DELTA * m.DELTA); }},
    // The neutron balance of the final flux, per cm of core height.
    ResultField{"production", "Production", kBalanceUnit,
                "neutrons produced per cm of height: the sum of DELTA**2*ANISIF*PHI over the mesh", K::real,
                G::balance, nullptr, [](const MemoryRun& m) -> Value { return out(m).balance.total.production; }},
    ResultField{"absorption", "Absorption", kBalanceUnit,
                "neutrons absorbed per cm of height: the sum of DELTA**2*SIGMA*PHI over the mesh", K::real,
                G::balance, nullptr, [](const MemoryRun& m) -> Value { return out(m).balance.total.absorption; }},
    ResultField{"leakage", "Leakage", kBalanceUnit,
                "neutrons leaving through the zero-flux edge of the square per cm of height: the edge couplings "
                "times PHI",
                K::real, G::balance, nullptr,
                [](const MemoryRun& m) -> Value { return out(m).balance.total.leakage; }},
    ResultField{"balance_residual", "Balance residual", "",
                "(production/KEFF - absorption - leakage)/(production/KEFF): what the inner solves leave "
                "unbalanced",
                K::real, G::balance, nullptr, [](const MemoryRun& m) -> Value { return out(m).balance.residual; }},
    ResultField{"core_production", "Core production", kBalanceUnit, "production in the core nodes (class 2)",
                K::real, G::balance, nullptr, [](const MemoryRun& m) -> Value { return region(m, kCore).production; }},
    ResultField{"core_absorption", "Core absorption", kBalanceUnit, "absorption in the core nodes (class 2)",
                K::real, G::balance, nullptr, [](const MemoryRun& m) -> Value { return region(m, kCore).absorption; }},
    ResultField{"core_leakage", "Core leakage", kBalanceUnit,
                "net flow out of the core nodes (class 2) through their faces to other classes and the edge", K::real,
                G::balance, nullptr, [](const MemoryRun& m) -> Value { return region(m, kCore).leakage; }},
    ResultField{"reflector_production", "Reflector production", kBalanceUnit,
                "production in the reflector nodes (class 1): 0, as they have no ANISIF", K::real, G::balance,
                nullptr, [](const MemoryRun& m) -> Value { return region(m, kReflector).production; }},
    ResultField{"reflector_absorption", "Reflector absorption", kBalanceUnit,
                "absorption in the reflector nodes (class 1)", K::real, G::balance, nullptr,
                [](const MemoryRun& m) -> Value { return region(m, kReflector).absorption; }},
    ResultField{"reflector_leakage", "Reflector leakage", kBalanceUnit,
                "net flow out of the reflector nodes (class 1) through their faces to other classes and the edge",
                K::real, G::balance, nullptr,
                [](const MemoryRun& m) -> Value { return region(m, kReflector).leakage; }},
    ResultField{"given_production", "Given-node production", kBalanceUnit,
                "production in the individually given nodes (class 3)", K::real, G::balance, nullptr,
                [](const MemoryRun& m) -> Value { return region(m, kIndividual).production; }},
    ResultField{"given_absorption", "Given-node absorption", kBalanceUnit,
                "absorption in the individually given nodes (class 3)", K::real, G::balance, nullptr,
                [](const MemoryRun& m) -> Value { return region(m, kIndividual).absorption; }},
    ResultField{"given_leakage", "Given-node leakage", kBalanceUnit,
                "net flow out of the individually given nodes (class 3) through their faces to other classes and "
                "the edge",
                K::real, G::balance, nullptr,
                [](const MemoryRun& m) -> Value { return region(m, kIndividual).leakage; }},
    ResultField{"outside_absorption", "Outside absorption", kBalanceUnit,
                "absorption in the absorber beyond the reflector (class 0, which produces nothing)", K::real,
                G::balance, nullptr, [](const MemoryRun& m) -> Value { return region(m, kOutside).absorption; }},
    ResultField{"outside_leakage", "Outside leakage", kBalanceUnit,
                "net flow out of the absorber beyond the reflector (class 0) through its faces to other classes "
                "and the edge",
                K::real, G::balance, nullptr, [](const MemoryRun& m) -> Value { return region(m, kOutside).leakage; }},
};

// The flat arrays index node (I, J) at [(J-1)*NMESH + (I-1)], rows south to north, as
// run_in_memory fills them. MemoryRun stores only x, and the y positions are the same values.
const std::array kNodeArrays{
    ArrayField{"flux", "Flux", "n/(cm2.s)", "PHI(I, J), the node flux, at [j - 1, i - 1]"},
    ArrayField{"material_class", "Material class", "",
               "0 outside, 1 reflector, 2 core, 3 individually given node, at [j - 1, i - 1]"},
    ArrayField{"x", "x", "cm", "node x coordinates from the west side: DELTA*I - DELTA/2"},
    ArrayField{"y", "y", "cm", "node y coordinates from the south side: DELTA*J - DELTA/2"},
};

// Column descriptions only: unlike kFields, these entries carry no accessor.
const std::array kHistoryColumns{
    ArrayField{"iext", "Outer iteration", "", "the outer iteration's number, from 1"},
    ArrayField{"keff", "KEFF", "", "KEFF after the outer iteration, the double its progress record prints"},
    ArrayField{"dkeff", "KEFF change", "",
               "|KEFF - previous KEFF| (1 before the first), the stop test's figure"},
    ArrayField{"sweeps", "Inner sweeps", "", "sweeps of the outer iteration's inner solve (0 for a METHOD that runs none)"},
    ArrayField{"capped", "Inner solve capped", "", "whether the inner solve reached its cap"},
    ArrayField{"errmax", "Largest node change", "", "the largest node change of the solve's last sweep"},
};

// Takes the decimals from processing_time's own layout record, so the result matches the printed
// field whatever width that record has.
Value printed_time(double seconds) {
  const int decimals = find_result_field("processing_time")->format().decimals;
  // Fixed notation of any double, even near the largest, fits in 400 characters.
  char text[400];
  // std::to_chars rounds from the exact binary value. With 2 decimals, 0.029999999998835847 gives
  // "0.03".
  const auto written = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, decimals);
  // If the text does not fit, the unrounded seconds are returned.
  if (written.ec != std::errc()) return seconds;
  double value = 0.0;
  // Reads the rounded text back as its nearest double, so 0.03 is what a front end shows.
  std::from_chars(text, written.ptr, value);
  return value;
}

}  // namespace

std::span<const ArrayField> node_arrays() { return kNodeArrays; }

std::span<const ArrayField> history_columns() { return kHistoryColumns; }

// The last number item wins, because each Fixed, Exponent or Int overwrites `f`.
FigureFormat ResultField::format() const {
  // No layout record: a default FigureFormat.
  if (printed == nullptr) return {};
  // The last number field of the record is the figure's.  The columns count
  // from the start of the line the field is on (a slash begins a new one);
  // none of these records repeats a group.
  FigureFormat f;
  // The column counts from the start of the current output line.
  int column = 0;
  for (int i = 0; i < printed->count; ++i) {
    const Item& item = printed->items[static_cast<std::size_t>(i)];
    switch (item.kind) {
      // A slash starts a new line, so the column goes back to 0.
      case ItemKind::Slash: column = 0; break;
      // Literal text moves the column by its length in bytes.
      case ItemKind::Text: column += static_cast<int>(item.text.size()); break;
      case ItemKind::Skip: column += item.n; break;
      // Items of Text 6 long, then Fixed of width 12 with 9 decimals, give {'F', 9, 6, 12} and
      // leave the column at 18.
      case ItemKind::Fixed: f = {'F', item.d, column, item.w}; column += item.w; break;
      case ItemKind::Exponent: f = {'E', item.d, column, item.w}; column += item.w; break;
      case ItemKind::Int: f = {'I', 0, column, item.w}; column += item.w; break;
      case ItemKind::Open:
      case ItemKind::Close:
      // Group brackets and scale factors neither move the column nor change the format. A group is
      // not expanded, so a repeated group would misplace the columns after it.
      case ItemKind::Scale: break;
    }
  }
  return f;
}

std::span<const ResultField> result_fields() { return kFields; }

// A linear search by exact key. It returns nullptr when no entry matches, else a pointer into the
// static table.
const ResultField* find_result_field(std::string_view key) {
  for (const ResultField& f : kFields)
    if (f.key == key) return &f;
  return nullptr;
}

std::string_view kind_name(FigureKind k) {
  switch (k) {
    case FigureKind::real: return "real";
    case FigureKind::count: return "count";
    case FigureKind::flag: return "flag";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

std::string_view group_name(FigureGroup g) {
  switch (g) {
    case FigureGroup::iteration: return "iteration";
    case FigureGroup::final_block: return "final-block";
    case FigureGroup::jacobi: return "jacobi";
    case FigureGroup::core_map: return "core-map";
    case FigureGroup::balance: return "balance";
  }
  // Reached only for a value outside the five enumerators.
  return "";
}

}  // namespace core2d
