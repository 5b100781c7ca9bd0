// The inner methods and the iteration limits, for the front ends: the table
// of methods (number, name, title, what each reads and reports) and the caps
// of the inner and the outer iteration with the stop test of KEFF.
#pragma once

#include "outer/power_iteration.hpp"  // kOuterCap, kKeffTolerance
#include "solvers/inner_frame.hpp"    // kInnerCap
#include "solvers/methods.hpp"        // methods(), find_method()
