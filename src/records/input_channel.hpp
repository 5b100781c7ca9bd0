// A sequential input channel of text records, read as a stream of characters.
//
// A record ends at a line feed; a carriage return directly before the line
// feed is not part of the record, so LF and CR LF files read alike.  A last
// line without a line feed is still a record.  The channel reads through a
// fixed buffer on the heap, so a line of any length costs no memory.  Two
// backends: a file descriptor, or a text held in memory.  A channel may be
// given a limit on the bytes it reads: a read that needs a byte past it stops
// the run (an input that never ends, such as a device, would else be read
// for ever).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "records/failure.hpp"

namespace core2d {

class InputChannel {
 public:
  // What get() and peek() return besides a character (0..255).
  static constexpr int kEndOfRecord = -1;
  static constexpr int kEndOfFile = -2;
  static constexpr std::size_t kTextLength = 80;

  // Opens `file` by name as channel `unit` (a missing file is created empty);
  // stops the run on failure.
  InputChannel(int unit, std::string file);
  // Wraps an already open descriptor (the console: unit 0, fd 0).
  InputChannel(int unit, std::string file, int fd);
  // Reads `text`, which must outlive the channel.
  InputChannel(int unit, std::string file, std::string_view text);
  ~InputChannel();
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

  int peek() {
    if (pos_ == len_ && !fill()) return kEndOfFile;
    unsigned char c = static_cast<unsigned char>(buf_[pos_]);
    if (c == '\n') return kEndOfRecord;
    if (c == '\r') return carriage_return();
    return c;
  }
  int get() {
    int c = peek();
    if (c == kEndOfFile) return c;
    if (c == kEndOfRecord) {
      if (buf_[pos_] == '\r') ++pos_;  // the CR of CR LF
      ++line_;
      column_ = 0;
    } else if (c != kEndOfFile) {
      ++column_;
    }
    ++pos_;
    if (tap_ != nullptr) keep(c);
    return c;
  }

  // While `tap` is set (null: no longer), the characters taken from the
  // channel are appended to it, a record end as a blank, up to kTapLength:
  // the text of a record as the reader took it, for a report.
  static constexpr std::size_t kTapLength = 200;
  void tap(std::string* tap) { tap_ = tap; }

  // Passes over the rest of the current record, its end included; `rest`
  // (may be null) receives what was passed over, without the record end.
  void skip_record(std::string* rest = nullptr);

  // The 80-character text read: the next record's first 80 characters, filled
  // up with blanks; the rest of the record is passed over.  `text` may be null
  // to pass over one record.  End of file stops the run.
  void read_text(char* text);

  // From now on, a read that needs the byte at offset `bytes` of the input
  // (counted from its start) or beyond stops the run with the limit's report
  // (records/failure.hpp); what lies within the limit reads as before.  0:
  // no limit.
  void set_limit(std::size_t bytes) { limit_ = bytes; }

  // The channel, with the line reached and the record being read (files only:
  // the console's reports stay as they are).
  ChannelName name() const {
    if (unit_ == 0) return {unit_, file_, 0, 0, {}};
    return {unit_, file_, line_, record_, values_, value_};
  }
  // The same at the end of the file: the line told is the file's last one (a
  // last line without a line feed counts), 0 for an empty file.
  ChannelName name_at_end() const {
    ChannelName n = name();
    if (unit_ != 0) {
      n.line = column_ > 0 ? line_ : line_ - 1;
      n.past_end = true;
    }
    return n;
  }
  // Which record of the file the reads that follow belong to (1 from the top,
  // comment records counted), and the names of its values (empty for a
  // comment record); 0 for none.
  void set_record(int record, std::string_view values) {
    record_ = record;
    values_ = values;
    value_ = 0;
  }
  // Which value of the record (from 1) the reads that follow fill.
  void set_value(int value) { value_ = value; }
  // The line (record) of the file that the next character belongs to, from 1.
  long long line() const { return line_; }

 private:
  bool fill();
  bool refill();
  int carriage_return();
  void keep(int c) {
    if (tap_->size() < kTapLength) tap_->push_back(c == kEndOfRecord ? ' ' : static_cast<char>(c));
  }

  static constexpr std::size_t kCapacity = 1 << 16;
  int unit_;
  std::string file_;
  int fd_ = -1;
  bool owns_fd_ = false;
  std::string_view memory_;
  bool in_memory_ = false;
  bool eof_ = false;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t limit_ = 0;       // bytes the channel may read (0: no limit)
  std::size_t taken_ = 0;       // bytes of the input before buf_[0]
  bool over_limit_ = false;     // the input goes on past limit_: len_ ends at it
  long long line_ = 1;
  long long column_ = 0;  // characters taken from the current line
  int record_ = 0;
  int value_ = 0;
  std::string_view values_;
  std::string* tap_ = nullptr;
  std::unique_ptr<char[]> storage_ = std::make_unique_for_overwrite<char[]>(kCapacity);
  char* buf_ = storage_.get();
};

}  // namespace core2d
