// Point Jacobi (METHOD 1 of the table): its unit, and its word in the
// progress record.
#pragma once

#include "solvers/method_unit.hpp"

namespace core2d::jacobi {

inline constexpr const char* kWord = "Jacobi";
extern const MethodUnit kUnit;

}  // namespace core2d::jacobi
