// The core map: every node of the mesh is placed in the core disc, in the
// reflector ring around it or outside both, and given that region's material
// data, its class and its initial fission source.
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "model/storage.hpp"

namespace core2d {

// Material class of a node, stored as a double in CLASS.
inline constexpr double kOutside = 0.0, kReflector = 1.0, kCore = 2.0, kIndividual = 3.0;

// Where the core map changes when one radius moves and the rest of the deck
// is held: the distinct node distances (cm, ascending; node_distance) that the radius crosses.
// Since a node belongs to a disc when its radius is at most the disc's, a
// run holds for every radius from one of these up to, not including, the
// next.  `core`: the radius of every node for RCORE; `reflector`: those
// beyond RCORE for RREFL (a node within RCORE is core whatever RREFL is).
// kept[(J-1)*NMESH + (I-1)] nonzero leaves node (I, J) out: its every value
// is given by the deck's node records, so no radius changes it.
struct ClassSteps {
  std::vector<double> core, reflector;
};
ClassSteps class_steps(const Storage& s, std::span<const unsigned char> kept);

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
