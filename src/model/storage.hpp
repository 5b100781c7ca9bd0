// The shared storage of a run: every node array at its fixed extent and the
// scalars of the deck, created once, zero at start, passed by reference.
//
// Node arrays are stored with I (west to east) varying fastest, so entry
// (I, J) is ARRAY[J][I].  PHI and OLDPHI span 0..101 in both directions (the
// nodes with an index 0 or NMESH+1 form the ring held at zero flux); the other
// node arrays are used from 1 to 101 and their row and column 0 stay unused.
#pragma once

#include <cstdint>

#include "base/huge_pages.hpp"

namespace core2d {

inline constexpr int kUpper = 101;       // upper bound of every node subscript
inline constexpr int kStride = kUpper + 1;

using NodeArray = double[kStride][kStride];
using LineVector = double[kStride];  // indexed 1..101

// Made on the heap, in huge pages where the system has them (huge_pages.hpp).
struct Storage : OnHugePages {
  // Deck head (cm, 1/cm, dimensionless).
  double SIDE = 0, RCORE = 0, RREFL = 0;
  std::int32_t NMESH = 0, METHOD = 0;
  double OMEGA = 0;
  double DIFCOR = 0, SIGCOR = 0, ANICOR = 0;
  double DIFREF = 0, SIGREF = 0;
  std::int32_t NSPEC = 0;

  // Derived right after the deck's first value record.
  double DELTA = 0, HSIDE = 0, HDELTA = 0, PI = 0;

  std::int32_t IVIDEO = 0;  // console copies only when it equals 1
  double KEFF = 0;
  double SUMSOU = 0;        // total of SOURCE over the mesh

  // Node arrays.
  NodeArray PHI{}, OLDPHI{};
  NodeArray DIFF{}, SIGMA{}, ANISIF{}, SOURCE{}, CLASS{};
  NodeArray CE{}, CW{}, CN{}, CS{}, CO{};

  // Line vectors of the line over-relaxation and its tridiagonal solve.
  LineVector A{}, B{}, C{}, D{}, V{}, ALEF{}, BET{};
};

// The nodes a side that a sweep covers: NMESH, or 0 for an NMESH of 0 or less,
// which sets up no node.  The node loops from 1 to NMESH run no pass either way;
// what the fast sweeps form from the side besides (row lengths in bytes, the
// ring row N+1) must come from this, so that an empty mesh never reads past a
// row or before the arrays.
inline int mesh_side(const Storage& s) { return s.NMESH > 0 ? s.NMESH : 0; }

}  // namespace core2d
