// Line over-relaxation (METHOD 4 of the table): its unit, and its word in
// the progress record.
#pragma once

#include "solvers/method_unit.hpp"

namespace core2d::lor {

inline constexpr const char* kWord = "LOR";
extern const MethodUnit kUnit;

}  // namespace core2d::lor
