// What stops a run.  Every stop is thrown as a RunStop carrying the report;
// the front end that started the run catches it, flushes what was written so
// far and hands the report on (the program writes it to standard error and
// ends with status 2).
//
// A subscript outside an array's declared bounds is one of these stops: the
// only index checks of the system are where input decides an index.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace core2d {

class RunStop : public std::runtime_error {
 public:
  enum class Kind { Open, EndOfFile, BadValue, Write, Index };
  RunStop(Kind kind, const std::string& report, long long line = 0, int record = 0)
      : std::runtime_error(report), kind(kind), line(line), record(record) {}

  Kind kind;
  long long line;  // the input line a read failure met (from 1), or 0
  int record;      // the value record of the deck being read, or 0
};

// A subscript outside lower..upper of the named array.  `position` is 1 for
// the first subscript (I), 2 for the second (J).  `bound` is the violated one.
[[noreturn]] void stop_index(std::string_view array, int position, long long value, int bound);

// Checks one subscript against its bounds, lower bound first, and stops the
// run with the diagnostic of the violated bound.
inline void check_index(std::string_view array, int position, long long value, int lower, int upper) {
  if (value < lower) stop_index(array, position, value, lower);
  if (value > upper) stop_index(array, position, value, upper);
}

}  // namespace core2d
