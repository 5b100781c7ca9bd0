// The deck's values, once: each value's name, record, kind, unit, meaning and
// the range where a run with it is meaningful.  The reader takes its value
// records from here, the check its range rules, and the front ends (the
// Python Deck, the page's form, the guide's table) their fields.
//
// A new deck value is a new entry here, a member of DeckContents and of
// Storage, and a line in the docs.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "driver/deck.hpp"

namespace core2d {

struct DeckField {
  enum class Kind { Real, Integer };
  // The interval where a run with the value is meaningful.  An infinite bound
  // is no bound; `*_open` excludes the bound itself.
  struct Range {
    double lower = -std::numeric_limits<double>::infinity();
    bool lower_open = false;
    double upper = std::numeric_limits<double>::infinity();
    bool upper_open = false;
    bool contains(double v) const {
      return (lower_open ? v > lower : v >= lower) && (upper_open ? v < upper : v <= upper);
    }
  };

  const char* name;     // as the records and reports name it: "SIDE"
  const char* key;      // as the front ends name it: "side"
  int record;           // the deck's record (1 from the top, comments counted)
  Kind kind;
  const char* unit;     // "cm", "1/cm", "" for a number without a unit
  const char* meaning;  // one line
  Range range;
  // Why a value outside the range gives no meaningful run ("" where the check
  // has a finding of its own for it).
  const char* outside;
  // Where it is kept while the deck is read.
  double DeckContents::*real = nullptr;
  std::int32_t DeckContents::*integer = nullptr;

  double get(const DeckContents& d) const { return real ? d.*real : static_cast<double>(d.*integer); }
};

// A range as every front end writes it: "> 0", "≥ 0", "1 to 100" (both
// bounds included), "0 < OMEGA < 2" (a bound excluded; `name` stands for the
// value, "value" unless given), "any" (no bound).  A bound is written in the
// fewest digits that read back as the same double: "0", "2", "0.5".
std::string range_text(const DeckField::Range& r, std::string_view name = "value");

// The values of records 2, 4, 6 and 8, in deck order.
std::span<const DeckField> deck_fields();
// The values of one individually given node record, in its order (I, J,
// DIFF, SIGMA, ANISIF); their `real` and `integer` are null (a node is a
// DeckNode).
std::span<const DeckField> node_fields();

// The field named `name` ("SIDE") or keyed `key` ("side"), or nullptr.
const DeckField* find_deck_field(std::string_view name_or_key);

// The value names of one record, blank-separated ("SIDE RCORE RREFL NMESH
// METHOD OMEGA"), as the read reports name them.
std::string_view record_names(int record);

// What one record holds, as a reader names its group of values: "Geometry
// and method" (record 2), "Core" (4), "Reflector" (6), "Individually given
// nodes" (8, NSPEC, and the node records from 10 on); "" for a comment record.
std::string_view record_title(int record);

}  // namespace core2d
