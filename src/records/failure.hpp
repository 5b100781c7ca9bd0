// What stops a run: a failed open, read or write on a channel, or a subscript
// outside an array's declared bounds.  Each is thrown as a RunStop carrying the
// console report; the driver catches it, flushes what was written so far and
// ends the program with a non-zero status.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace core2d {

class RunStop : public std::runtime_error {
 public:
  explicit RunStop(const std::string& report) : std::runtime_error(report) {}
};

// Where a record goes to or comes from: the channel number and the file name
// (channel 0 stands for the console, which has no number).
struct ChannelName {
  int unit;
  std::string_view file;
};

[[noreturn]] void stop_open(ChannelName ch, int err);
[[noreturn]] void stop_end_of_file(ChannelName ch);
[[noreturn]] void stop_bad_value(ChannelName ch, std::string_view text);
[[noreturn]] void stop_write(ChannelName ch, int err);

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
