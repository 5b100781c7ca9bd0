// The stops of a channel: a failed open, read or write.  Each is thrown as a
// RunStop (base/stop.hpp) whose report names the failure, the channel number
// and the file.
#pragma once

#include <string_view>

#include "base/stop.hpp"

namespace core2d {

// Where a record goes to or comes from: the channel number and the file name
// (channel 0 stands for the console, which has no number).  A read on a file
// also tells the line it had reached (from 1; 0 when not told) and, when its
// reader has said so, which value record of the file it was reading and the
// names of that record's values.
struct ChannelName {
  int unit;
  std::string_view file;
  long long line = 0;
  int record = 0;
  std::string_view values;
};

[[noreturn]] void stop_open(ChannelName ch, int err);
[[noreturn]] void stop_end_of_file(ChannelName ch);
[[noreturn]] void stop_bad_value(ChannelName ch, std::string_view text);
[[noreturn]] void stop_write(ChannelName ch, int err);

}  // namespace core2d
