// The five-point coefficients of the one-group diffusion balance, multiplied
// through by DELTA^2:
//   CO*PHI(I,J) - CE*PHI(I+1,J) - CW*PHI(I-1,J) - CN*PHI(I,J+1) - CS*PHI(I,J-1)
//     = DELTA^2 * SOURCE(I,J) / KEFF
// The couplings carry no mesh factor; the absorption in CO carries DELTA^2.
#pragma once

#include "model/storage.hpp"

namespace core2d {

// Coupling between a node's diffusion coefficient d0 and its neighbour's dn:
// the harmonic mean ((2*d0)*dn)/(d0+dn), evaluated in that order.  Doubling
// is exact, so the coupling seen from either side is the same to the last bit.
inline double interface_coupling(double d0, double dn) { return ((2.0 * d0) * dn) / (d0 + dn); }

// Fills CE, CW, CN, CS and CO for nodes 1..NMESH.  At the outer edge the
// coupling across the half pitch to the zero-flux boundary is 2*DIFF.
void assemble_coefficients(Storage& s);

}  // namespace core2d
