#include "driver/units.hpp"

#include <array>
#include <utility>

namespace core2d {

namespace {

// Every unit the deck schema and the result tables use.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kUnits{{
    {"", "1"},
    {"cm", "cm"},
    {"cm2", "cm2"},
    {"1/cm", "cm-1"},
    {"n/(cm2.s)", "cm-2 s-1"},
    {"n/(cm.s)", "cm-1 s-1"},
    {"W", "W"},
    {"W/cm3", "W cm-3"},
    {"s", "s"},
}};

}  // namespace

std::string_view cf_unit(std::string_view unit) {
  for (const auto& [own, cf] : kUnits)
    if (own == unit) return cf;
  return "";
}

}  // namespace core2d
