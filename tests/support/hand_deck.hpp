// Shared storage filled the way the deck head leaves it, for tests that call
// the model, solver and outer routines directly.
#pragma once

#include <cstdint>
#include <memory>

#include "model/storage.hpp"

namespace core2d::testing {

struct Head {
  double SIDE, RCORE, RREFL;
  std::int32_t NMESH, METHOD;
  double OMEGA;
  double DIFCOR, SIGCOR, ANICOR;
  double DIFREF, SIGREF;
};

// Storage is about 1 MB: always on the heap.
inline std::unique_ptr<Storage> storage_with(const Head& h) {
  auto s = std::make_unique<Storage>();
  s->SIDE = h.SIDE;
  s->RCORE = h.RCORE;
  s->RREFL = h.RREFL;
  s->NMESH = h.NMESH;
  s->METHOD = h.METHOD;
  s->OMEGA = h.OMEGA;
  s->DIFCOR = h.DIFCOR;
  s->SIGCOR = h.SIGCOR;
  s->ANICOR = h.ANICOR;
  s->DIFREF = h.DIFREF;
  s->SIGREF = h.SIGREF;
  // The values derived right after the deck's first value record.
  s->DELTA = h.SIDE / static_cast<double>(h.NMESH);
  s->HSIDE = 0.5 * h.SIDE;
  s->HDELTA = 0.5 * s->DELTA;
  s->PI = 3.141592653589793;
  return s;
}

}  // namespace core2d::testing
