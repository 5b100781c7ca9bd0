// Point over-relaxation (METHOD 3 of the table): its unit, and its word in
// the progress record.
#pragma once

#include "solvers/method_unit.hpp"

namespace core2d::sor {

inline constexpr const char* kWord = "SOR";
extern const MethodUnit kUnit;

}  // namespace core2d::sor
