#include "driver/result_fields.hpp"

#include <array>

#include "model/core_map.hpp"
#include "report/layouts.hpp"

namespace core2d {

namespace {

using Value = std::optional<double>;

const RunOutcome& out(const MemoryRun& m) { return m.outcome; }

// Jacobi figures exist only for a method that reports them.
Value jacobi(const MemoryRun& m, double v) {
  return out(m).reports_spectral_radius ? Value(v) : std::nullopt;
}

// The neutron balance's unit: a rate per cm of core height.
constexpr std::string_view kBalanceUnit = "n/(cm.s)";

// The balance of the nodes of one CLASS.
const RegionBalance& region(const MemoryRun& m, double CLASS) { return out(m).balance.of_class(CLASS); }

using K = FigureKind;
using G = FigureGroup;
namespace L = layouts;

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
                G::final_block, &L::TIME, [](const MemoryRun& m) -> Value { return out(m).TPROC; }},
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

}  // namespace

FigureFormat ResultField::format() const {
  if (printed == nullptr) return {};
  // The last number field of the record is the figure's.
  FigureFormat f;
  for (int i = 0; i < printed->count; ++i) {
    const Item& item = printed->items[static_cast<std::size_t>(i)];
    if (item.kind == ItemKind::Fixed) f = {'F', item.d};
    if (item.kind == ItemKind::Exponent) f = {'E', item.d};
    if (item.kind == ItemKind::Int) f = {'I', 0};
  }
  return f;
}

std::span<const ResultField> result_fields() { return kFields; }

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
  return "";
}

}  // namespace core2d
