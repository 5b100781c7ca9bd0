// The input deck core.dat: comment records (one line each, text unused) and
// free-form value records in a fixed order.
//   1 comment   2 SIDE RCORE RREFL NMESH METHOD OMEGA
//   3 comment   4 DIFCOR SIGCOR ANICOR
//   5 comment   6 DIFREF SIGREF
//   7 comment   8 NSPEC
//   9 comment (only when NSPEC >= 1)
//   10 ..      I J DIFF(I,J) SIGMA(I,J) ANISIF(I,J), one record per node
#pragma once

#include "model/storage.hpp"
#include "records/input_channel.hpp"

namespace core2d {

// Records 1 to 6, and the quantities derived right after record 2.
void read_deck_head(InputChannel& deck, Storage& s);

// Records 7 onwards: each node record overwrites the material data of one
// node and gives it class 3.
void read_individual_nodes(InputChannel& deck, Storage& s);

}  // namespace core2d
