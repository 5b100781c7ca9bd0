/*
 * Copies the deck's head values into storage, then derives the mesh pitch and the half sizes that
 * place the nodes.
 */
#include "model/setup.hpp"

namespace core2d {

void set_up_head(const ModelHead& h, Storage& s) {
  s.SIDE = h.SIDE;
  s.RCORE = h.RCORE;
  s.RREFL = h.RREFL;
  s.NMESH = h.NMESH;
  s.METHOD = h.METHOD;
  s.OMEGA = h.OMEGA;
  s.DIFCOR = h.DIFCOR;
  s.SIGCOR = h.SIGCOR;
  s.ANICOR = h.ANICOR;
  s.DIFREF = h.DIFREF;
  s.SIGREF = h.SIGREF;
  s.DELTA = s.SIDE / static_cast<double>(s.NMESH);
  s.HSIDE = 0.5 * s.SIDE;
  s.HDELTA = 0.5 * s.DELTA;
  s.PI = 3.141592653589793;
}

}  // namespace core2d
