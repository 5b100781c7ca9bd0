#include "driver/deck.hpp"

#include <cstring>
#include <string>

#include "base/stop.hpp"
#include "records/free_form.hpp"

namespace core2d {

namespace {

// A comment record's text, without the blanks that fill it to 80 characters.
// `record` is its number in the deck, which a failure names.
std::string comment(InputChannel& deck, int record) {
  char text[InputChannel::kTextLength];
  deck.set_record(record, {});
  deck.read_text(text);
  deck.set_record(0, {});
  std::size_t n = InputChannel::kTextLength;
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text, n);
}

// Passes over the blanks, tabs and empty lines before a value record's first
// value, which the free-form read would pass over all the same, so that the
// line told for the record is the one its values start on.
void skip_to_values(InputChannel& deck) {
  for (;;) {
    const int c = deck.peek();
    if (c != ' ' && c != '\t' && c != InputChannel::kEndOfRecord) return;
    deck.get();
  }
}

// A value record, the channel told which one it is so that a failure names it.
template <class... Dest>
void value_record(InputChannel& deck, int record, std::string_view names, long long& line, Dest&... dest) {
  deck.set_record(record, names);
  skip_to_values(deck);
  line = deck.line();
  read_free_form(deck, {Destination(dest)...});
  deck.set_record(0, {});
}

}  // namespace

void read_deck_head(InputChannel& deck, DeckContents& d) {
  d.comments[0] = comment(deck, 1);
  value_record(deck, 2, "SIDE RCORE RREFL NMESH METHOD OMEGA", d.value_lines[0], d.SIDE, d.RCORE, d.RREFL,
               d.NMESH, d.METHOD, d.OMEGA);
  d.comments[1] = comment(deck, 3);
  value_record(deck, 4, "DIFCOR SIGCOR ANICOR", d.value_lines[1], d.DIFCOR, d.SIGCOR, d.ANICOR);
  d.comments[2] = comment(deck, 5);
  value_record(deck, 6, "DIFREF SIGREF", d.value_lines[2], d.DIFREF, d.SIGREF);
}

void apply_deck_head(const DeckContents& d, Storage& s) {
  s.SIDE = d.SIDE;
  s.RCORE = d.RCORE;
  s.RREFL = d.RREFL;
  s.NMESH = d.NMESH;
  s.METHOD = d.METHOD;
  s.OMEGA = d.OMEGA;
  s.DIFCOR = d.DIFCOR;
  s.SIGCOR = d.SIGCOR;
  s.ANICOR = d.ANICOR;
  s.DIFREF = d.DIFREF;
  s.SIGREF = d.SIGREF;
  // Mesh pitch (cm) and the half sizes used to place the nodes.
  s.DELTA = s.SIDE / static_cast<double>(s.NMESH);
  s.HSIDE = 0.5 * s.SIDE;
  s.HDELTA = 0.5 * s.DELTA;
  s.PI = 3.141592653589793;
}

void read_individual_nodes(InputChannel& deck, DeckContents& d, Storage* apply) {
  d.comments[3] = comment(deck, 7);
  value_record(deck, 8, "NSPEC", d.value_lines[3], d.NSPEC);
  if (apply) apply->NSPEC = d.NSPEC;
  if (d.NSPEC < 1) return;
  d.comments[4] = comment(deck, 9);
  // I and J keep their values from record to record, as a null value leaves
  // its destination unchanged.
  std::int32_t I = 0, J = 0;
  for (std::int32_t k = 1; k <= d.NSPEC; ++k) {
    deck.set_record(9 + k, "I J DIFF SIGMA ANISIF");
    DeckNode node;
    skip_to_values(deck);
    node.line = deck.line();
    FreeFormRead read(deck);
    read.next(I);
    read.next(J);
    // The node must lie within the arrays' extent (not merely the mesh):
    // J is checked before I, each lower bound before the upper.
    try {
      check_index("DIFF", 2, J, 1, kUpper);
      check_index("DIFF", 1, I, 1, kUpper);
    } catch (const RunStop& stop) {
      // The report names the deck line of the node record at fault.
      throw RunStop(stop.kind,
                    std::string(stop.what()) + " (the node record on line " + std::to_string(node.line) + " of " +
                        std::string(deck.name().file) + ")",
                    node.line, 9 + k);
    }
    node.I = I;
    node.J = J;
    double value = 0.0;
    if (read.next(value)) node.DIFF = value;
    if (read.next(value)) node.SIGMA = value;
    if (read.next(value)) node.ANISIF = value;
    read.finish();
    deck.set_record(0, {});
    if (apply) {
      if (node.DIFF) apply->DIFF[J][I] = *node.DIFF;
      if (node.SIGMA) apply->SIGMA[J][I] = *node.SIGMA;
      if (node.ANISIF) apply->ANISIF[J][I] = *node.ANISIF;
      apply->CLASS[J][I] = 3.0;
    }
    d.nodes.push_back(node);
  }
}

DeckContents read_deck(InputChannel& deck) {
  DeckContents d;
  read_deck_head(deck, d);
  read_individual_nodes(deck, d, nullptr);
  return d;
}

}  // namespace core2d
