// The input deck core.dat: comment records (one line each, text unused by
// the run) and free-form value records in a fixed order.
//   1 comment   2 SIDE RCORE RREFL NMESH METHOD OMEGA
//   3 comment   4 DIFCOR SIGCOR ANICOR
//   5 comment   6 DIFREF SIGREF
//   7 comment   8 NSPEC
//   9 comment (only when NSPEC >= 1)
//   10 ..      I J DIFF(I,J) SIGMA(I,J) ANISIF(I,J), one record per node
//
// The deck is read in two stretches, as the run needs it: the head (records
// 1 to 6) before the console question, the node records after the core map.
// Each stretch reads into a DeckContents, which keeps what a front end may
// want besides the values (the comment texts, the line each record started
// on); the run then applies it to its storage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop.hpp"
#include "model/storage.hpp"
#include "records/input_channel.hpp"

namespace core2d {

// The most bytes of a deck the reader takes: a read that needs a byte past
// them stops with a report of kind InputLimit naming the file, the line and
// the limit.  The largest deck that means anything (every node of a 100 x 100
// mesh given on a line of its own, comments of 80 characters) is well under
// 1 MiB; the limit leaves room for comments and trailing text of megabytes,
// and stops a file that never ends (a device, a pipe that keeps writing)
// within a fraction of a second.
inline constexpr std::size_t kDeckSizeLimit = std::size_t{16} << 20;

// One individually given node.  A null value in its record leaves the
// node's array entry as the core map made it: std::nullopt here.
struct DeckNode {
  std::int32_t I = 0, J = 0;
  std::optional<double> DIFF, SIGMA, ANISIF;
  long long line = 0;  // the deck line its record starts on
  std::string text;    // the record as read, from its first value to its end
  std::string rest;    // what its last line holds after the values it takes
};

struct DeckContents {
  // Record 2 (cm, cm, cm, nodes per side, inner method, dimensionless).
  double SIDE = 0, RCORE = 0, RREFL = 0;
  std::int32_t NMESH = 0, METHOD = 0;
  double OMEGA = 0;
  double DIFCOR = 0, SIGCOR = 0, ANICOR = 0;  // record 4 (cm, 1/cm, 1/cm)
  double DIFREF = 0, SIGREF = 0;              // record 6 (cm, 1/cm)
  std::int32_t NSPEC = 0;                     // record 8
  std::vector<DeckNode> nodes;                // records 10 onwards
  // The comment records 1, 3, 5, 7 and 9 as read (up to 80 characters,
  // trailing blanks dropped); record 9 only when NSPEC >= 1.
  std::array<std::string, 5> comments;
  // The line each value record 2, 4, 6, 8 starts on, the record as read
  // (from its first value to its end, lines joined by a blank), and what its
  // last line holds after the values it takes (nothing after a slash).
  std::array<long long, 4> value_lines{};
  std::array<std::string, 4> value_texts;
  std::array<std::string, 4> value_rests;
};

// A node's given values into the arrays (a null value leaves the core map's),
// and its class 3.
void apply_node(const DeckNode& node, Storage& s);

// Records 1 to 6.  The first read of a deck: the channel is held to
// kDeckSizeLimit from here on.
void read_deck_head(InputChannel& deck, DeckContents& d);
// Records 7 onwards.  Each node record's indices are checked against the
// arrays' extent 1..101 (J first, lower bound first) before the record's
// data are read; `apply` (may be null) receives each node as soon as it is read.
void read_individual_nodes(InputChannel& deck, DeckContents& d, Storage* apply);

// The whole deck at once (for a front end that only reads it).
DeckContents read_deck(InputChannel& deck);

// The whole deck from a text, its reports naming the file `name` as the
// caller gave it: the deck, or what stopped the read.
struct DeckReading {
  std::optional<DeckContents> deck;
  std::optional<RunStop> stop;
};
DeckReading read_deck_text(std::string_view text, const std::string& name = "core.dat");

// Line `line` (from 1) of a text, without its line end; "" beyond its end.
std::string text_line(std::string_view text, long long line);

// The head's values into the storage, and the quantities derived right after
// record 2: the mesh pitch DELTA and the half sizes.
void apply_deck_head(const DeckContents& d, Storage& s);

// The whole model of a deck already read: its head (apply_deck_head), the
// core map, its nodes given one by one, the coefficients (model/setup.hpp).
// The run itself reads the node records between the map and the coefficients
// and goes through the same steps (run.cpp).
void set_up_model(const DeckContents& d, Storage& s);

// The distance (cm) of every node of an NMESH x NMESH mesh of side SIDE from
// the core's axis, node (I, J) at [(J-1)*NMESH + (I-1)], as the run places
// them (node_distance, model/core_map.hpp); empty for an NMESH below 1.
std::vector<double> node_distances(double SIDE, std::int32_t NMESH);

}  // namespace core2d
