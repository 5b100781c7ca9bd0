// The sweeps of the four inner solvers written node by node, in storage
// order, exactly as the methods define them.  They are the reference that the
// fast sweeps (fast_sweeps.hpp) reproduce bit for bit: the tests compare the
// two on random grids and the benchmarks time one against the other.  The
// solvers themselves run the fast sweeps.
//
// Each function performs one internal iteration's sweep over the interior
// nodes 1..NMESH of `s` and returns its ERRMAX, the largest |d| of the sweep
// (a not-a-number change never raises it).  DELTA2 is DELTA*DELTA.
#pragma once

// Each method's plain sweep and solver are declared in its folder
// (solvers/<method>/solver.hpp), in namespace plain.
#include "solvers/solvers.hpp"
