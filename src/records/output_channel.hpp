// A sequential output channel of text records.  Every record ends with CR LF.
//
// Two backends: a file descriptor, or a string in memory.  A file is opened in
// the mode that creates a missing file empty and leaves an existing one
// untouched until the first record reaches it; from then on it holds only this
// run's records; a run that completes without a record for the file empties
// it at its end (complete()).  Records are gathered in a fixed buffer on the
// heap (a run can write millions of them) and go to the file or the string
// when it fills, on flush(), and when the channel is destroyed.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "records/failure.hpp"

namespace core2d {

// The bytes that the memory channels of one run may still take, together.
// A channel that would pass it takes what fits and stops the run with a
// RunStop of kind OutputLimit; after that it takes nothing more.
struct OutputBudget {
  std::size_t remaining;
};

class OutputChannel {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;

  // Opens `file` by name as channel `unit`; stops the run on failure.
  OutputChannel(int unit, std::string file);
  // Wraps an already open descriptor (the console: unit 0, fd 1).
  OutputChannel(int unit, std::string file, int fd);
  // Writes into `memory`, appending; the string must outlive the channel, and
  // so must `budget` when one is given.
  OutputChannel(int unit, std::string file, std::string& memory, OutputBudget* budget = nullptr);
  ~OutputChannel();
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  void put(std::string_view text) {
    if (text.size() > kCapacity - len_) {
      put_slow(text);
      return;
    }
    std::memcpy(buf_ + len_, text.data(), text.size());
    len_ += text.size();
  }
  void put(char c) {
    if (len_ == kCapacity) drain();
    buf_[len_++] = c;
  }
  // Room for `n` characters (n at most kCapacity) written in place, then
  // committed with commit(n) or fewer.
  char* reserve(std::size_t n) {
    if (n > kCapacity - len_) drain();
    return buf_ + len_;
  }
  void commit(std::size_t n) { len_ += n; }
  void end_record() { put(std::string_view("\r\n", 2)); }

  // Hands everything buffered to the file; stops the run on a failed write.
  void flush() { drain(); }
  // The end of a run that completed: flush(), and a file that no record has
  // reached is cut to nothing, so that the run leaves its own files only and
  // none of an earlier run's.  (A run that stops leaves such a file as it
  // found it.)  Stops the run when the file cannot be cut.
  void complete();
  // flush() for the stop path: never throws, reports nothing.
  void flush_quietly() noexcept;

  ChannelName name() const { return {unit_, file_, 0, 0, {}}; }

 private:
  void put_slow(std::string_view text);
  void drain();
  bool write_all(int& err) noexcept;
  // Cuts the file to nothing (a regular file; others are left as they are).
  bool cut(int& err) noexcept;
  // Within the budget: false (after keeping what fits) when the buffer does
  // not fit in what remains of it.
  bool within_budget() noexcept;

  int unit_;
  std::string file_;
  int fd_ = -1;
  bool owns_fd_ = false;
  std::string* memory_ = nullptr;
  OutputBudget* budget_ = nullptr;
  bool started_ = false;  // the file has been cut to this run's records
  bool failed_ = false;   // a write failed: nothing more goes to this file
  std::size_t len_ = 0;
  std::unique_ptr<char[]> storage_ = std::make_unique_for_overwrite<char[]>(kCapacity);
  char* buf_ = storage_.get();
};

}  // namespace core2d
