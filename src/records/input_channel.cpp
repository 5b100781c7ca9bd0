#include "records/input_channel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "records/system_files.hpp"

namespace core2d {

InputChannel::InputChannel(int unit, std::string file) : unit_(unit), file_(std::move(file)) {
  // A missing deck is created empty, as every channel is opened; the first
  // read then meets the end of the file.
  fd_ = ::open(file_.c_str(), kOpenForReading | O_CREAT, 0666);
  if (fd_ < 0) stop_open({unit_, file_, 0, 0, {}}, errno);
  owns_fd_ = true;
}

InputChannel::InputChannel(int unit, std::string file, int fd)
    : unit_(unit), file_(std::move(file)), fd_(fd) {}

InputChannel::InputChannel(int unit, std::string file, std::string_view text)
    : unit_(unit), file_(std::move(file)), memory_(text), in_memory_(true) {}

InputChannel::~InputChannel() {
  if (owns_fd_) ::close(fd_);
}

// Refills the buffer, keeping the unread tail (at most one character, a CR
// waiting for its LF).  Returns false at the end of the file.  The buffer
// never holds a byte past the limit: once the input is known to go on beyond
// it, the next refill stops the run.
bool InputChannel::fill() {
  if (over_limit_) stop_input_limit(name(), limit_);
  const bool more = refill();
  if (limit_ > 0 && taken_ + len_ > limit_) {
    len_ = limit_ - taken_;
    over_limit_ = true;
    return pos_ < len_ || fill();
  }
  return more;
}

bool InputChannel::refill() {
  if (eof_) return pos_ < len_;
  std::size_t keep = len_ - pos_;
  std::memmove(buf_, buf_ + pos_, keep);
  taken_ += pos_;
  pos_ = 0;
  len_ = keep;
  if (in_memory_) {
    const std::size_t n = std::min(memory_.size(), kCapacity - len_);
    std::memcpy(buf_ + len_, memory_.data(), n);
    memory_.remove_prefix(n);
    len_ += n;
    if (n == 0) eof_ = true;
    return pos_ < len_;
  }
  while (len_ < kCapacity) {
    ssize_t n = ::read(fd_, buf_ + len_, kCapacity - len_);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A read error ends the input like the end of the file.
      eof_ = true;
      break;
    }
    if (n == 0) {
      eof_ = true;
      break;
    }
    len_ += static_cast<std::size_t>(n);
    break;  // use what has come; a console answer must not wait for more
  }
  return pos_ < len_;
}

// A CR is the record end only when an LF follows it at once.
int InputChannel::carriage_return() {
  if (pos_ + 1 == len_) fill();  // fill() keeps the CR at the front
  if (pos_ + 1 < len_ && buf_[pos_ + 1] == '\n') return kEndOfRecord;
  return '\r';
}

void InputChannel::skip_record(std::string* rest) {
  for (;;) {
    int c = get();
    if (c == kEndOfRecord || c == kEndOfFile) return;
    // What a record may hold past its values is kept only in part: enough to
    // show it.
    if (rest != nullptr && rest->size() < kTextLength) rest->push_back(static_cast<char>(c));
  }
}

void InputChannel::read_text(char* text) {
  if (peek() == kEndOfFile) stop_end_of_file(name_at_end());
  std::size_t n = 0;
  for (;;) {
    int c = get();
    if (c == kEndOfRecord || c == kEndOfFile) break;
    if (text != nullptr && n < kTextLength) text[n++] = static_cast<char>(c);
  }
  if (text != nullptr) std::memset(text + n, ' ', kTextLength - n);
}

}  // namespace core2d
