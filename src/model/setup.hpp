// The model of a run set up from the deck's values: storage from the deck's
// head with the sizes that derive from it, then the core map, the nodes
// given one by one and the five-point coefficients.  The run, the check's
// trial run, the tests and the benchmarks all set a model up through here.
#pragma once

#include <cstdint>

#include "model/coefficients.hpp"
#include "model/core_map.hpp"
#include "model/storage.hpp"

namespace core2d {

// The values of the deck's head: record 2 (cm, cm, cm, nodes a side, inner
// method, dimensionless), record 4 (cm, 1/cm, 1/cm) and record 6 (cm, 1/cm).
struct ModelHead {
  double SIDE = 0, RCORE = 0, RREFL = 0;
  std::int32_t NMESH = 0, METHOD = 0;
  double OMEGA = 0;
  double DIFCOR = 0, SIGCOR = 0, ANICOR = 0;
  double DIFREF = 0, SIGREF = 0;
};

// The head into storage, and what derives from it right away: the mesh pitch
// DELTA = SIDE/NMESH (cm), the half sizes HSIDE and HDELTA that place the
// nodes (node I lies DELTA*I - HDELTA from the west side), and PI.
void set_up_head(const ModelHead& h, Storage& s);

// The arrays of a model whose head is in storage: the core map, then
// `place_nodes(s)` (the nodes given one by one overwrite the map's
// materials), then the coefficients.
template <class PlaceNodes>
void build_model(Storage& s, PlaceNodes&& place_nodes) {
  build_core_map(s);
  place_nodes(s);
  assemble_coefficients(s);
}

// The same with no node given one by one.
inline void build_model(Storage& s) {
  build_model(s, [](Storage&) {});
}

}  // namespace core2d
