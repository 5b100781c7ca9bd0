/*
 * Builds the report text and the RunStop for each kind of channel failure, then throws it. where()
 * turns a ChannelName into a place phrase, and nth_name picks out the name of the value being
 * read. channel_stop carries the line, record and value only when the failure is located in a
 * read.
 */
#include "records/failure.hpp"

#include <cstring>
#include <string>

namespace core2d {

namespace {

// The n-th (from 1) of the blank-separated names in `names`, or "".
std::string_view nth_name(std::string_view names, int n) {
  // Runs of blanks are skipped, so "A  B" gives "B" for n = 2; an n of 0 or less, or past the last
  // name, gives an empty result.
  std::size_t pos = 0;
  for (int k = 1;; ++k) {
    pos = names.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) return {};
    std::size_t end = names.find(' ', pos);
    if (end == std::string_view::npos) end = names.size();
    if (k == n) return names.substr(pos, end - pos);
    pos = end;
  }
}

// Where the failure happened, e.g. "on channel 5 (file core.dat), line 3
// (record 2: SIDE RCORE RREFL NMESH METHOD OMEGA, reading OMEGA)".
std::string where(ChannelName ch) {
  // Channel 0 is the console: no line or record is added.
  if (ch.unit == 0) return "on the console (" + std::string(ch.file) + ")";
  std::string w = "on channel " + std::to_string(ch.unit) + " (file " + std::string(ch.file) + ")";
  // At the end of the file the line told is the file's last; a line of 0 means the file was empty.
  if (ch.past_end) {
    w += ch.line > 0 ? ", after the last line, " + std::to_string(ch.line) : ", which is empty";
  } else if (ch.line > 0) {
    w += ", line " + std::to_string(ch.line);
  }
  if (ch.record > 0) {
    w += " (record " + std::to_string(ch.record) + ": ";
    if (ch.values.empty()) {
      w += "a comment line";
    } else {
      w += std::string(ch.values);
      const std::string_view name = nth_name(ch.values, ch.value);
      if (!name.empty()) w += ", reading " + std::string(name);
    }
    w += ")";
  }
  return w;
}

// The stop with what a front end shows beside the report: the file, and the
// value being read.
RunStop channel_stop(RunStop::Kind kind, const std::string& report, ChannelName ch, bool located) {
  // Open and write failures pass located false, so line and record stay 0 and no value name is
  // set.
  RunStop stop(kind, report, located ? ch.line : 0, located ? ch.record : 0);
  stop.file = std::string(ch.file);
  if (located) stop.value = std::string(nth_name(ch.values, ch.value));
  return stop;
}

}  // namespace

void stop_open(ChannelName ch, int err) {
  throw channel_stop(RunStop::Kind::Open, "open failure " + where(ch) + ": " + std::strerror(err), ch, false);
}

void stop_end_of_file(ChannelName ch) {
  throw channel_stop(RunStop::Kind::EndOfFile, "end of file during a read " + where(ch), ch, true);
}

void stop_bad_value(ChannelName ch, std::string_view text) {
  // A 50-byte token shows its first 40 bytes followed by "...", with control and non-ASCII bytes
  // shown as '?'; stop.text keeps the whole token.
  constexpr std::size_t shown = 40;  // a runaway token is cut short in the report
  std::string value(text.substr(0, shown));
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  if (text.size() > shown) value += "...";
  RunStop stop =
      channel_stop(RunStop::Kind::BadValue, "a value that cannot be read " + where(ch) + ": \"" + value + "\"", ch, true);
  stop.text = std::string(text);
  throw stop;
}

void stop_input_limit(ChannelName ch, std::size_t limit) {
  std::string size = std::to_string(limit) + " bytes";
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // A limit of 1048576 shows as "1048576 bytes (1 MiB)"; a size that is not whole MiB gets no
  // suffix.
  if (limit % kMiB == 0) size += " (" + std::to_string(limit / kMiB) + " MiB)";
  throw channel_stop(RunStop::Kind::InputLimit,
                     "input beyond the size limit " + where(ch) + ": the reader takes at most " + size +
                         ", and the input goes on past them",
                     ch, true);
}

void stop_write(ChannelName ch, int err) {
  throw channel_stop(RunStop::Kind::Write, "write failure " + where(ch) + ": " + std::strerror(err), ch, false);
}

}  // namespace core2d
