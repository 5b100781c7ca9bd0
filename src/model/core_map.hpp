// The core map: every node of the mesh is placed in the core disc, in the
// reflector ring around it or outside both, and given that region's material
// data, its class and its initial fission source.
#pragma once

#include <cmath>

#include "model/storage.hpp"

namespace core2d {

// Material class of a node, stored as a double in CLASS.
inline constexpr double kOutside = 0.0, kReflector = 1.0, kCore = 2.0, kIndividual = 3.0;

// DIFF (cm) and SIGMA (1/cm) of the nodes outside the reflector: a very
// strong absorber that holds the flux near zero.
inline constexpr double kOutsideMaterial = 100000.0;

// The distance (cm) of node (I, J) from the core's axis, as the core map
// places the node: X = DELTA*I - HDELTA from the west side (cell-centred),
// less the half side HSIDE, the same for Y, then sqrt(XC*XC + YC*YC).  Every
// front end that shows or searches by it takes it from here, so a node lies
// in the core exactly when this is at most RCORE.
inline double node_distance(const Storage& s, int I, int J) {
  const double XC = (s.DELTA * static_cast<double>(I) - s.HDELTA) - s.HSIDE;
  const double YC = (s.DELTA * static_cast<double>(J) - s.HDELTA) - s.HSIDE;
  return std::sqrt(XC * XC + YC * YC);
}

// Fills DIFF, SIGMA, ANISIF, SOURCE and CLASS for nodes 1..NMESH and sums the
// initial source into SUMSOU (I outer, J inner: the order fixes its last bits).
void build_core_map(Storage& s);

}  // namespace core2d
