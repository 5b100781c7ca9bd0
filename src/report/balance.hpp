// The neutron balance of the final flux: production, absorption and leakage,
// per material class and over the whole mesh, as the five-point equations
// count them.
//
// Every figure is a rate per unit height of the core (the equations are those
// of a slice one cm high), in n/(cm.s) for a flux in n/(cm2.s).  For node
// (I, J), with the pitch DELTA and the ring of PHI held at zero:
//
//   production  DELTA^2 * ANISIF(I,J) * PHI(I,J)
//   absorption  DELTA^2 * SIGMA(I,J) * PHI(I,J)
//   flow through a face to neighbour n   C * (PHI(I,J) - PHI(n)),
//
// C the face's coupling (CE, CW, CN, CS), so that the node's equation
// CO*PHI - sum of C*PHI(n) = DELTA^2 * SOURCE / KEFF reads
// absorption + outflow = old production / old KEFF.  A region's leakage is the
// net flow out of it through the faces it shares with nodes of another class
// or with the zero-flux edge; flows between two nodes of the same class are
// left out (they cancel).  The total leakage is the flow through the edge of
// the square.  Because CE(I,J) == CW(I+1,J) and CN(I,J) == CS(I,J+1) to the
// bit, the regions' leakages add up to the total, up to rounding.
#pragma once

#include <array>
#include <cstddef>

#include "model/storage.hpp"

namespace core2d {

struct RegionBalance {
  double production = 0;  // n/(cm.s)
  double absorption = 0;  // n/(cm.s)
  double leakage = 0;     // net flow out, n/(cm.s)
};

struct NeutronBalance {
  // Indexed by the CLASS code: 0 outside, 1 reflector, 2 core, 3 individually
  // given node.
  std::array<RegionBalance, 4> region{};
  // The region of the nodes of that CLASS (kCore, kReflector, ... of the core map).
  const RegionBalance& of_class(double CLASS) const { return region[static_cast<std::size_t>(CLASS)]; }
  RegionBalance total;
  // (production/KEFF - absorption - leakage) / (production/KEFF) over the
  // whole mesh: what the equations leave unbalanced, relative to the source.
  double residual = 0;
};

// One pass over nodes 1..NMESH (I outer, J inner) of the run's final state:
// PHI, KEFF, the material data and the coefficients.  Reads only; a mesh
// without nodes gives zero figures and a not-a-number residual.
NeutronBalance neutron_balance(const Storage& s);

}  // namespace core2d
