// The units the tables of the deck's values and of a run's results give, in
// the two spellings a front end needs: as the reports and displays write
// them ("n/(cm2.s)") and in the form of the CF conventions for netCDF files
// ("cm-2 s-1"), which UDUNITS-based tools parse.
#pragma once

#include <string_view>

namespace core2d {

// The CF spelling of a unit of the deck schema or the result tables; "1" for
// a pure number (""), and "" for a unit this table does not know.
std::string_view cf_unit(std::string_view unit);

}  // namespace core2d
