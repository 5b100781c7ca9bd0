// The stops of a channel: a failed open, read or write.  Each is thrown as a
// RunStop (base/stop.hpp) whose report names the failure, the channel number
// and the file.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/stop.hpp"

namespace core2d {

// Where a record goes to or comes from: the channel number and the file name
// (channel 0 stands for the console, which has no number).  A read on a file
// also tells the line it had reached (from 1; 0 when not told) and, when its
// reader has said so, which value record of the file it was reading and the
// names of that record's values (none for a comment record) and which of them
// it was reading (from 1; 0 when not told).  A read that met the end of the
// file tells the file's last line instead (past_end; 0 for an empty file).
struct ChannelName {
  int unit;
  std::string_view file;
  long long line = 0;
  int record = 0;
  std::string_view values;
  int value = 0;
  bool past_end = false;
};

[[noreturn]] void stop_open(ChannelName ch, int err);
[[noreturn]] void stop_end_of_file(ChannelName ch);
[[noreturn]] void stop_bad_value(ChannelName ch, std::string_view text);
[[noreturn]] void stop_write(ChannelName ch, int err);
// A read that needs a byte past the `limit` bytes its channel may read.
[[noreturn]] void stop_input_limit(ChannelName ch, std::size_t limit);

}  // namespace core2d
