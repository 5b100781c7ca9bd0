// Free-form (list-directed) reading of integer and double values.
//
// The input is a stream of characters running through the records; a record
// end counts as a blank.  Blanks, tabs and a comma separate values; two commas
// with only blanks between them give a null value, which leaves its
// destination unchanged; r*v stands for r copies of v and r* for r null
// values; a slash ends the read.  When the last destination is filled the rest
// of the current record is passed over, so the next read starts on the next
// record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "records/input_channel.hpp"

namespace core2d {

// One destination of a free-form read: a 32-bit integer or a double.
class Destination {
 public:
  Destination(std::int32_t& i) : int_(&i) {}  // NOLINT: implicit on purpose
  Destination(double& d) : double_(&d) {}     // NOLINT: implicit on purpose
  // Stores the value written in `text`; false when `text` is not a valid
  // value for this destination (the destination is then left unchanged).
  bool assign(std::string_view text) const;

 private:
  std::int32_t* int_ = nullptr;
  double* double_ = nullptr;
};

// Parses an integer value: an optional sign and decimal digits, within the
// 32-bit signed range.
bool parse_integer(std::string_view text, std::int32_t& out);
// Parses a double value: an optional sign, digits with an optional decimal
// point, an optional exponent introduced by E or D in either case.
bool parse_double(std::string_view text, double& out);

// One free-form read, value by value, for a list whose later destinations
// depend on earlier values (a node record names its node before its data).
// Each next() fills one destination; finish() passes over the rest of the
// record.  Stops the run at the end of the file or on an unreadable value.
class FreeFormRead {
 public:
  explicit FreeFormRead(InputChannel& in) : in_(in) {}
  // Returns whether a value was given: false for a null value or after a
  // slash, which leave the destination as it was.
  bool next(const Destination& dest);
  // `rest` (may be null) receives the text of the record after its last
  // value ("" when a slash ended the read: what follows it is meant to be
  // passed over).
  void finish(std::string* rest = nullptr);

 private:
  InputChannel& in_;
  bool ended_ = false;           // a slash has ended the read
  bool separator_owed_ = false;  // a value has ended; its comma may still come
  std::int32_t nulls_ = 0;       // null values of an r* still to hand out
  std::int32_t copies_ = 0;      // copies of an r*v still to hand out
  std::string repeated_;         // the v of that r*v
  std::string token_;
  int count_ = 0;                // destinations asked for so far
};

// Reads values into `dest` in order, as one read; `rest` as for finish().
void read_free_form(InputChannel& in, std::span<const Destination> dest, std::string* rest = nullptr);
inline void read_free_form(InputChannel& in, std::initializer_list<Destination> dest) {
  read_free_form(in, std::span<const Destination>(dest.begin(), dest.size()));
}

}  // namespace core2d
