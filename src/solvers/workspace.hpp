// Working storage of the fast sweeps: arrays formed once per
// inner solver call, before its first sweep, and read by no code outside the
// solvers.  A run allocates one workspace on the heap before its power
// iteration and hands it to every inner solver call; nothing is allocated
// while iterating.
//
// The arrays are not cleared when the workspace is made: every call writes
// the entries whose values it uses before it uses them (lanes that a vector
// load takes beyond them are discarded), so they may start with any bits (the
// tests make their workspaces over a filled block to hold the sweeps to
// that).  A run then touches only the arrays its method uses: of some 3.5 MB,
// a JACOBI run a tenth and the other methods under a half.  Like Storage, a
// workspace lies in huge pages where the system has them (huge_pages.hpp).
#pragma once

#include <cstdint>

#include "model/storage.hpp"
#include "solvers/jacobi/state.hpp"
#include "solvers/lor/state.hpp"
#include "solvers/wavefront/state.hpp"

namespace core2d {

// True when the processor runs four-lane double vectors (x86-64 with AVX).
// Always false elsewhere: the sweeps then run on two-lane vectors, which every
// target has (as SSE2 on x86-64, lane by lane where the target has no vectors).
bool processor_has_avx();
// True when the processor runs eight-lane double vectors in one register
// (x86-64 with AVX-512F); always false elsewhere.
bool processor_has_avx512f();
// The vector width the sweeps take on this processor: 8, 4 or 2 lanes.
int processor_lanes();

struct Workspace : OnHugePages {
  // Provided, rather than defaulted, so that `Workspace()` and make_unique
  // leave the arrays as they are instead of filling them with zeros; the
  // scalars take the values given here.
  Workspace() {}  // NOLINT(modernize-use-equals-default)
  // The vector width of the sweeps, 8, 4 or 2 lanes, decided from the
  // processor when the workspace is made.  Eight lanes run as AVX-512F code
  // when `avx512`, otherwise as generic vectors that the compiler splits into
  // the registers the processor has: any processor runs them, so a test can
  // set lanes = 8 and avx512 = false anywhere.  Four lanes need AVX, `avx512`
  // needs AVX-512F; two lanes run everywhere.  Every width gives the same
  // bits.
  int lanes = processor_lanes();
  bool avx512 = processor_has_avx512f();

  NodeArray T;  // the source term (DELTA^2*SOURCE)/KEFF of the call
  bool one_coupling = false;  // CW(I,J) = CE(I-1,J), CS(I,J) = CN(I,J-1) bit for bit in the call
  // While a HeldCoefficients lives (below), its number, from 1; 0 otherwise.
  // What a call forms from the mesh, the coefficients and OMEGA alone is
  // kept for the next call with the number of the hold it was formed in, and
  // formed anew when that is not the hold now (held()).
  std::uint64_t hold = 0;
  std::uint64_t holds = 0;  // holds begun
  std::uint64_t coupling_in = 0;  // one_coupling was formed in this hold
  bool held(std::uint64_t formed_in) const { return hold != 0 && formed_in == hold; }

  // Each method's own state.
  JacobiState jacobi;
  WavefrontState wave;  // GSEID, SOR
  LorState lor;
};

// Held by the power iteration over its inner calls, through which the mesh,
// the coefficients and OMEGA do not change: each call then forms anew only
// what depends on the flux, SOURCE and KEFF, and keeps the rest from the call
// before (whether each coupling is held once for both directions, the
// coefficients in the wavefront and LOR layouts, the LOR pivots).  Without
// one, every call forms everything, as a caller that changes the
// coefficients between calls needs.
class HeldCoefficients {
 public:
  explicit HeldCoefficients(Workspace& w) : w_(w) { w_.hold = ++w_.holds; }
  ~HeldCoefficients() { w_.hold = 0; }
  HeldCoefficients(const HeldCoefficients&) = delete;
  HeldCoefficients& operator=(const HeldCoefficients&) = delete;

 private:
  Workspace& w_;
};

}  // namespace core2d
