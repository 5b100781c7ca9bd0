// The CF spelling of the units: every unit the deck schema and the result
// tables use has one, and the spellings netCDF readers parse.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "driver/deck_schema.hpp"
#include "driver/result_fields.hpp"
#include "driver/units.hpp"

namespace core2d::testing {
namespace {

TEST(Units, EveryUnitOfTheTablesHasACfSpelling) {
  std::vector<std::string_view> units;
  for (const ResultField& f : result_fields()) units.push_back(f.unit);
  for (const ArrayField& f : node_arrays()) units.push_back(f.unit);
  for (const ArrayField& f : history_columns()) units.push_back(f.unit);
  for (const DeckField& f : deck_fields()) units.push_back(f.unit);
  for (const DeckField& f : node_fields()) units.push_back(f.unit);
  for (std::string_view u : units) EXPECT_NE(cf_unit(u), "") << u;
  EXPECT_EQ(cf_unit(""), "1");
  EXPECT_EQ(cf_unit("n/(cm2.s)"), "cm-2 s-1");
  EXPECT_EQ(cf_unit("1/cm"), "cm-1");
  EXPECT_EQ(cf_unit("furlong"), "");
}

}  // namespace
}  // namespace core2d::testing
