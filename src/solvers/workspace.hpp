// Working storage of the fast sweeps (fast_sweeps.hpp): arrays formed once per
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

// ---- Gauss-Seidel and SOR: sweeps computed at once on the short wavefront
// layout (wavefront.cpp).
inline constexpr int kWaveSweeps = 2;
static_assert(kWaveSweeps >= 2, "a batch is one sweep and those computed ahead of it");

// ---- Line over-relaxation with several sweeps in flight (lor_pipeline.hpp):
// kLorLanes sweeps at once, each on its own band of kLorBand rows (at
// NMESH = 100).
inline constexpr int kLorLanes = 8;
inline constexpr int kLorBand = (kUpper - 1 + kLorLanes - 1) / kLorLanes;
inline constexpr int kLorPlane = kLorBand * (kUpper - 1) * kLorLanes;  // one value per node and lane

// Where the sweeps in flight of the current LOR call stand; set up by
// lor_pipeline_start.
struct LorPipeline {
  int N = 0, G = 0;
  double OMEGA = 0;
  std::int64_t cycles = 0;  // cycles run since the start of the call
  bool short_pack = false;  // the pack holds no CW, CS: one coupling per face (lor_pipeline.cpp)
  alignas(64) double acc[kLorLanes]{};           // ERRMAX so far of the sweep in each lane
  alignas(64) std::int64_t active[kLorLanes]{};  // all ones: lane holds a sweep
  std::int64_t rows[(kLorBand + 1) * kLorLanes]{};  // all ones: band row r of lane m is <= N
};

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
  // While a HeldCoefficients lives (below): what the calls have formed from
  // the mesh, the coefficients and OMEGA alone, and keep for the next call.
  bool coefficients_held = false;
  bool coupling_formed = false;  // one_coupling
  bool wave_coefficients = false;  // the wavefront layout's coefficient fields, until it is cleared (wavefront.cpp)
  bool lor_coefficients = false;  // the LOR pack's coefficient fields and pivots (lor_pipeline.cpp)
  // JACOBI: the node changes of sweep k in DSQ[k % 3] (fast::jacobi_changes):
  // the last two sweeps returned and the one done ahead of them.
  NodeArray DSQ[3];
  // JACOBI: the sweeps alternate between PHI and OLDPHI (jacobi_alternate, when
  // both arrays hold the same ring): the first sweep of a call reads OLDPHI
  // and writes PHI, the next reads PHI (jacobi_read_phi) and writes OLDPHI,
  // and so on, until jacobi_finish puts the newest flux in both.  Sweeps go
  // in pairs: sweep jacobi_ahead (0 for none) is done already, with ERRMAX
  // jacobi_ahead_errmax, in the array the last sweep returned read.
  bool jacobi_alternate = false;
  bool jacobi_read_phi = false;
  std::int32_t jacobi_ahead = 0;
  double jacobi_ahead_errmax = 0.0;
  NodeArray LR, LALEF;  // LOR: reciprocal pivots and ALEF of every row
  // GSEID, SOR: the flux, the old flux and, per node, the coefficients and the
  // source term, in the skewed order of the wavefront sweep (wavefront.cpp),
  // with kWaveSweeps sweeps in flight.
  static constexpr int kWaveSize = 21112;  // a 100 x 100 mesh: 203 steps of 104 lanes
  alignas(64) double WZ[kWaveSize];
  alignas(64) double WZO[kWaveSize];
  alignas(64) double WPACK[6 * kWaveSize];
  // The flux after each sweep of a batch but the last, as the next sweep
  // replaces it: what the call leaves when it ends inside a batch.
  alignas(64) double WHIST[(kWaveSweeps - 1) * kWaveSize];
  double WERR[kWaveSweeps]{};  // ERRMAX of each sweep of the batch
  int wave_ahead = 0;          // sweeps of the batch not yet handed out
  int wave_cleared = -1;       // the layout whose unused entries hold zeros (wavefront.cpp)
  bool wave_short = false;     // the call's layout is the short one (wavefront.cpp)
  // Two lanes, in groups of rows (wavefront_groups.cpp): per step, a bit for
  // each lane that meets an interior node.
  static constexpr int kWaveSteps = 544;
  std::uint64_t WSTEP[kWaveSteps];

  // ---- LOR with several sweeps in flight (lor_pipeline.cpp), rebuilt by
  // every LOR call before its first sweep on meshes it serves.
  alignas(64) double LZ[(kLorBand + 2) * (kUpper + 1) * kLorLanes];  // the flux, band by band
  alignas(64) double LPACK[8 * kLorPlane];          // per node: coefficients, source, pivots (8 or 6 fields)
  alignas(64) double LHIST[kLorLanes * kLorPlane];  // values replaced in the last cycles
  alignas(64) double LBET[kUpper * kLorLanes];      // forward-sweep values of one step
  LorPipeline LPIPE{};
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
  explicit HeldCoefficients(Workspace& w) : w_(w) { reset(true); }
  ~HeldCoefficients() { reset(false); }
  HeldCoefficients(const HeldCoefficients&) = delete;
  HeldCoefficients& operator=(const HeldCoefficients&) = delete;

 private:
  // Nothing formed is kept across the start or the end of a hold.
  void reset(bool held) {
    w_.coefficients_held = held;
    w_.coupling_formed = false;
    w_.wave_coefficients = false;
    w_.lor_coefficients = false;
  }
  Workspace& w_;
};

}  // namespace core2d
