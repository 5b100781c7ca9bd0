#include "driver/deck.hpp"

#include "base/stop.hpp"
#include "records/free_form.hpp"

namespace core2d {

void read_deck_head(InputChannel& deck, Storage& s) {
  deck.read_text(nullptr);
  deck.set_record(2, "SIDE RCORE RREFL NMESH METHOD OMEGA");
  read_free_form(deck, {s.SIDE, s.RCORE, s.RREFL, s.NMESH, s.METHOD, s.OMEGA});
  deck.set_record(0, {});
  // Mesh pitch (cm) and the half sizes used to place the nodes.
  s.DELTA = s.SIDE / static_cast<double>(s.NMESH);
  s.HSIDE = 0.5 * s.SIDE;
  s.HDELTA = 0.5 * s.DELTA;
  s.PI = 3.141592653589793;
  deck.read_text(nullptr);
  deck.set_record(4, "DIFCOR SIGCOR ANICOR");
  read_free_form(deck, {s.DIFCOR, s.SIGCOR, s.ANICOR});
  deck.set_record(0, {});
  deck.read_text(nullptr);
  deck.set_record(6, "DIFREF SIGREF");
  read_free_form(deck, {s.DIFREF, s.SIGREF});
  deck.set_record(0, {});
}

void read_individual_nodes(InputChannel& deck, Storage& s) {
  deck.read_text(nullptr);
  deck.set_record(8, "NSPEC");
  read_free_form(deck, {s.NSPEC});
  deck.set_record(0, {});
  if (s.NSPEC < 1) return;
  deck.read_text(nullptr);
  // I and J keep their values from record to record, as a null value leaves
  // its destination unchanged.
  std::int32_t I = 0, J = 0;
  for (std::int32_t k = 1; k <= s.NSPEC; ++k) {
    deck.set_record(9 + k, "I J DIFF SIGMA ANISIF of a node");
    FreeFormRead read(deck);
    read.next(I);
    read.next(J);
    // The node must lie within the arrays' extent (not merely the mesh):
    // J is checked before I, each lower bound before the upper.
    check_index("DIFF", 2, J, 1, kUpper);
    check_index("DIFF", 1, I, 1, kUpper);
    read.next(s.DIFF[J][I]);
    read.next(s.SIGMA[J][I]);
    read.next(s.ANISIF[J][I]);
    read.finish();
    s.CLASS[J][I] = 3.0;
  }
  deck.set_record(0, {});
}

}  // namespace core2d
