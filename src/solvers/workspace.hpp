// Working storage of the fast sweeps (fast_sweeps.hpp): arrays formed once per
// inner solver call, before its first sweep, and read by no code outside the
// solvers.  A run allocates one workspace on the heap before its power
// iteration and hands it to every inner solver call; nothing is allocated
// while iterating.
#pragma once

#include "model/storage.hpp"

namespace core2d {

// True when the processor runs four-lane double vectors (x86-64 with AVX).
// Always false elsewhere: the sweeps then run on two-lane vectors, which every
// target has (as SSE2 on x86-64, lane by lane where the target has no vectors).
bool processor_has_avx();

struct Workspace {
  // The vector width of the sweeps: four lanes when `wide`, two otherwise.
  // Decided from the processor when the workspace is made; a test can set it
  // false to run the two-lane sweeps on a processor that has AVX (setting it
  // true where processor_has_avx() is false is not allowed).  Both widths give
  // the same bits.
  bool wide = processor_has_avx();

  NodeArray T{};            // the source term (DELTA^2*SOURCE)/KEFF of the call
  NodeArray DSQ[2]{};       // JACOBI: the node changes of the last two sweeps
  NodeArray LR{}, LALEF{};  // LOR: reciprocal pivots and ALEF of every row
  // GSEID, SOR: the flux, the old flux and, per node, the six coefficients and
  // a mask, in the skewed order of the wavefront sweep (fast_sweeps.cpp).
  static constexpr int kWaveSize = 17408;
  alignas(64) double WZ[kWaveSize]{};
  alignas(64) double WZO[kWaveSize]{};
  alignas(64) double WPACK[7 * kWaveSize]{};
};

}  // namespace core2d
