// libFuzzer target: the free-form reader and the 80-character text read over
// arbitrary input.
//
// An input is a script line, a line feed, then the bytes of channel 5:
//   T   text read into an 80-character buffer
//   S   text read with no buffer (passes over one record)
//   i   an integer destination    d   a double destination
// A run of i and d letters makes one free-form read; any other character ends
// it.  A number in the script hands the channel's bytes over in packets of that
// many bytes, one packet per read() (a socket of sequenced packets, as a
// console gives one line at a time), so the reader meets record ends split
// across refills; without a number the bytes come from a regular file.  An
// input without a line feed is all channel bytes, read with the deck's script.
//
// What must hold:
//   - the only way out besides a normal return is a RunStop, and it is one of
//     the two read failures, naming channel 5 and core.dat;
//   - a text read returns a record of the input (its first 80 characters,
//     blank-filled), records come in input order, and a text read straight
//     after another (or at the start) returns exactly the next record; the end
//     of the file stops it exactly when no record is left;
//   - every value token of the input is judged by parse_integer and
//     parse_double as an independent reading of the same grammar judges it,
//     and an accepted double equals strtod's correctly rounded value.
// A crash, a sanitizer report or a hang (libFuzzer's -timeout) is a finding.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "records/failure.hpp"
#include "records/free_form.hpp"
#include "records/input_channel.hpp"

namespace {

using core2d::Destination;
using core2d::InputChannel;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "free_form_fuzz: %s\n", what.c_str());
  std::abort();
}

// The deck's own order of reads: title, head, three comment/value pairs,
// NSPEC's comment and value, and node records.
constexpr std::string_view kDeckScript = "S dddiid S ddd S dd S i S iiddd iiddd iiddd";

// The records of `bytes` as the channel must see them: split at line feeds, a
// carriage return directly before a line feed dropped, a last line without a
// line feed still a record.
std::vector<std::string> records_of(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      out.emplace_back(bytes.substr(start));
      break;
    }
    std::string_view rec = bytes.substr(start, lf - start);
    if (!rec.empty() && rec.back() == '\r') rec.remove_suffix(1);
    out.emplace_back(rec);
    start = lf + 1;
  }
  return out;
}

std::string padded(const std::string& record) {
  std::string s = record.substr(0, InputChannel::kTextLength);
  s.resize(InputChannel::kTextLength, ' ');
  return s;
}

// A descriptor from which the channel reads `bytes`: a socket of sequenced
// packets of `packet` bytes each, or (packet 0, or a socket that cannot hold
// them all) an anonymous regular file.
int source_of(std::string_view bytes, std::size_t packet) {
  if (packet > 0) {
    // Few enough packets that the socket's send buffer holds them all.
    packet = std::max(packet, bytes.size() / 128 + 1);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) == 0) {
      bool all_sent = true;
      for (std::size_t at = 0; at < bytes.size() && all_sent; at += packet) {
        std::size_t n = std::min(packet, bytes.size() - at);
        all_sent = ::send(sv[1], bytes.data() + at, n, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(n);
      }
      ::close(sv[1]);  // the packets stay queued; then read() gives 0
      if (all_sent) return sv[0];
      ::close(sv[0]);
    }
  }
  int fd = ::memfd_create("core.dat", MFD_CLOEXEC);
  if (fd < 0) finding("memfd_create failed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) finding("cannot fill the channel's file");
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The read failures a channel may stop with, and nothing else.
void check_stop(const core2d::RunStop& stop) {
  std::string_view what = stop.what();
  bool kind = what.starts_with("end of file during a read") || what.starts_with("a value that cannot be read");
  bool names = what.find("channel 5") != std::string_view::npos && what.find("core.dat") != std::string_view::npos;
  if (!kind || !names) finding("unexpected stop report: " + std::string(what));
}

// The value grammar read independently of the reader's own parsers.
const std::regex& double_form() {
  static const std::regex re(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([EeDd][+-]?[0-9]+)?)");
  return re;
}
const std::regex& integer_form() {
  static const std::regex re(R"([+-]?[0-9]+)");
  return re;
}
// Forms whose reading is left open: an exponent introduced by a sign alone,
// infinities and NaN.  Either verdict is right for them.
const std::regex& open_form() {
  static const std::regex re(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)[+-][0-9]+|[+-]?(inf|infinity|nan))",
                             std::regex::icase);
  return re;
}

void check_token(const std::string& token) {
  // Integers: an optional sign and digits, within the 32-bit signed range.
  std::int32_t i = 12345;
  bool int_ok = core2d::parse_integer(token, i);
  bool int_form = std::regex_match(token, integer_form());
  if (int_form) {
    errno = 0;
    long long ref = std::strtoll(token.c_str(), nullptr, 10);
    bool in_range = errno == 0 && ref >= INT32_MIN && ref <= INT32_MAX;
    if (int_ok != in_range) finding("integer verdict differs for \"" + token + "\"");
    if (int_ok && i != ref) finding("integer value differs for \"" + token + "\"");
  } else if (int_ok) {
    finding("integer accepted out of form: \"" + token + "\"");
  }

  // Doubles: sign, digits with an optional point, exponent letter E or D.
  double d = 12345.0;
  bool dbl_ok = core2d::parse_double(token, d);
  if (std::regex_match(token, double_form())) {
    std::string c = token;
    for (char& ch : c)
      if (ch == 'D' || ch == 'd') ch = 'e';
    double ref = std::strtod(c.c_str(), nullptr);
    bool nonzero_digit = c.find_first_of("123456789") < c.find_first_of("eE");
    bool out_of_range = std::isinf(ref) || (ref == 0.0 && nonzero_digit);
    // A value beyond the double range may go either way; one in range must be
    // accepted, and an accepted value is the correctly rounded one.
    if (!dbl_ok && !out_of_range) finding("double rejected: \"" + token + "\"");
    if (dbl_ok && std::memcmp(&d, &ref, sizeof d) != 0) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "%a vs strtod %a", d, ref);
      finding("double value differs for \"" + token + "\": " + buf);
    }
  } else if (dbl_ok && !std::regex_match(token, open_form())) {
    finding("double accepted out of form: \"" + token + "\"");
  }
}

// The first value tokens of the input, split at the separators.
void check_tokens(std::string_view bytes) {
  constexpr std::size_t kTokens = 24, kLongest = 64;
  std::size_t seen = 0, at = 0;
  while (at < bytes.size() && seen < kTokens) {
    std::size_t end = bytes.find_first_of(" \t\r\n,/", at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view tok = bytes.substr(at, end - at);
    at = end + 1;
    if (tok.empty() || tok.size() > kLongest || tok.find('*') != std::string_view::npos) continue;
    check_token(std::string(tok));
    ++seen;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view script = kDeckScript, bytes = input;
  std::size_t lf = input.find('\n');
  if (lf != std::string_view::npos && lf <= 256) {
    script = input.substr(0, lf);
    bytes = input.substr(lf + 1);
  }
  std::size_t packet = 0;
  for (char c : script)
    if (c >= '0' && c <= '9') packet = std::min<std::size_t>(packet * 10 + static_cast<std::size_t>(c - '0'), 1 << 16);

  check_tokens(bytes);

  const std::vector<std::string> records = records_of(bytes);
  int fd = source_of(bytes, packet);
  auto channel = std::make_unique<InputChannel>(5, "core.dat", fd);
  std::size_t next_record = 0;  // the channel stands at this record or a later one
  bool exact = true;            // ... at exactly this one
  std::vector<std::int32_t> ints(64, 7);
  std::vector<double> doubles(64, 7.5);
  try {
    for (std::size_t p = 0; p < script.size();) {
      char op = script[p];
      if (op == 'T' || op == 'S') {
        ++p;
        char text[InputChannel::kTextLength];
        const bool none_left = next_record >= records.size();
        try {
          channel->read_text(op == 'T' ? text : nullptr);
        } catch (const core2d::RunStop& stop) {
          if (!std::string_view(stop.what()).starts_with("end of file during a read"))
            finding("a text read stopped with: " + std::string(stop.what()));
          if (exact && !none_left) finding("a text read stopped with records left");
          check_stop(stop);
          break;
        }
        if (exact && none_left) finding("a text read past the last record did not stop");
        if (op == 'T') {
          std::string got(text, sizeof text);
          std::size_t j = next_record;
          if (exact) {
            if (padded(records[j]) != got) finding("text read gave the wrong record");
          } else {
            while (j < records.size() && padded(records[j]) != got) ++j;
            if (j == records.size()) finding("text read gave no record of the input");
          }
          next_record = j + 1;
        } else {
          next_record += 1;
        }
        continue;
      }
      if (op == 'i' || op == 'd') {
        std::vector<Destination> dest;
        while (p < script.size() && (script[p] == 'i' || script[p] == 'd') && dest.size() < ints.size()) {
          std::size_t n = dest.size();
          if (script[p] == 'i')
            dest.emplace_back(ints[n]);
          else
            dest.emplace_back(doubles[n]);
          ++p;
        }
        core2d::read_free_form(*channel, dest);
        // A free-form read passes over at least the rest of the record it
        // starts in; where it ends depends on the values.
        next_record += 1;
        exact = false;
        continue;
      }
      ++p;
    }
  } catch (const core2d::RunStop& stop) {
    check_stop(stop);
  }
  channel.reset();
  ::close(fd);
  return 0;
}
