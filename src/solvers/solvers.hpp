// The solvers of the four methods of the table and the tridiagonal line
// solve, for the tests and benchmarks that call one by name.  Each is
// declared in its method's folder (solvers/<method>/solver.hpp); the run
// reaches them through the table of methods (methods.hpp), so a new method
// need not be added here.
#pragma once

#include "solvers/gauss_seidel/solver.hpp"
#include "solvers/jacobi/solver.hpp"
#include "solvers/lor/solver.hpp"
#include "solvers/sor/solver.hpp"
