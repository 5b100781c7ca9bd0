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

#include <cstdint>

#include "model/storage.hpp"
#include "solvers/inner_report.hpp"
#include "solvers/inner_frame.hpp"
#include "solvers/workspace.hpp"

namespace core2d::plain {

// Point Jacobi: the sweep from the frozen OLDPHI into PHI, with SUMSQ the sum
// of d*d in sweep order, then the copy pass OLDPHI = PHI.
double jacobi_sweep(Storage& s, double DELTA2, double& SUMSQ);
// Gauss-Seidel in place, OLDPHI following PHI node by node.
double gseid_sweep(Storage& s, double DELTA2);
// Gauss-Seidel value relaxed by OMEGA as (g - old)*OMEGA + old.
double sor_sweep(Storage& s, double DELTA2);
// Line over-relaxation: per row, the line system in s.A..s.D, TDMA, store.
double lor_sweep(Storage& s, double DELTA2);

// The four solvers in the same frame, running the sweeps above: same
// arguments, records and results as core2d::JACOBI, GSEID, SOR and LOR (the
// workspace is not used).
void JACOBI(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double& SPRAD, const std::int32_t& IEXT,
            std::int32_t cap = kInnerCap);
void GSEID(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
           std::int32_t cap = kInnerCap);
void SOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);
void LOR(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, const std::int32_t& IEXT,
         std::int32_t cap = kInnerCap);

}  // namespace core2d::plain
