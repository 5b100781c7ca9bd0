#include "records/failure.hpp"

#include <cstring>
#include <string>

namespace core2d {

namespace {

std::string where(ChannelName ch) {
  if (ch.unit == 0) return "on the console (" + std::string(ch.file) + ")";
  std::string w = "on channel " + std::to_string(ch.unit) + " (file " + std::string(ch.file) + ")";
  if (ch.line > 0) w += ", line " + std::to_string(ch.line);
  if (ch.record > 0) {
    w += " (record " + std::to_string(ch.record);
    if (!ch.values.empty()) w += ": " + std::string(ch.values);
    w += ")";
  }
  return w;
}

}  // namespace

void stop_open(ChannelName ch, int err) {
  throw RunStop(RunStop::Kind::Open, "open failure " + where(ch) + ": " + std::strerror(err));
}

void stop_end_of_file(ChannelName ch) {
  throw RunStop(RunStop::Kind::EndOfFile, "end of file during a read " + where(ch), ch.line, ch.record);
}

void stop_bad_value(ChannelName ch, std::string_view text) {
  constexpr std::size_t shown = 40;  // a runaway token is cut short in the report
  std::string value(text.substr(0, shown));
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  if (text.size() > shown) value += "...";
  throw RunStop(RunStop::Kind::BadValue, "a value that cannot be read " + where(ch) + ": \"" + value + "\"", ch.line,
                ch.record);
}

void stop_write(ChannelName ch, int err) {
  throw RunStop(RunStop::Kind::Write, "write failure " + where(ch) + ": " + std::strerror(err));
}

}  // namespace core2d
