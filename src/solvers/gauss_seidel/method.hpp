// Gauss-Seidel (METHOD 2 of the table): its unit, and its word in the
// progress record.
#pragma once

#include "solvers/method_unit.hpp"

namespace core2d::gauss_seidel {

inline constexpr const char* kWord = "GS";
extern const MethodUnit kUnit;

}  // namespace core2d::gauss_seidel
