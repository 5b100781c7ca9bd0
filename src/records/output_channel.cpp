/*
 * Implements delivery of the output channel's buffer. drain() empties the heap buffer when it is
 * full or on flush: it first charges the shared memory budget, then calls write_all, which appends
 * to the string or writes to the descriptor. A file opened by name is cut to nothing just before
 * its first bytes are written, or by complete() when nothing reached it; started_ records that the
 * cut is done. Once failed_ is set, every later drain discards the buffer.
 */
#include "records/output_channel.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "records/system_files.hpp"

namespace core2d {

OutputChannel::OutputChannel(int unit, std::string file) : unit_(unit), file_(std::move(file)) {
  // No O_TRUNC: an existing file keeps its content until the first record.
  fd_ = ::open(file_.c_str(), kOpenForWriting, 0666);
  if (fd_ < 0) stop_open(name(), errno);
  owns_fd_ = true;
}

// started_ is true from the start, so a wrapped descriptor or string is never cut.
OutputChannel::OutputChannel(int unit, std::string file, int fd)
    : unit_(unit), file_(std::move(file)), fd_(fd), started_(true) {}

OutputChannel::OutputChannel(int unit, std::string file, std::string& memory, OutputBudget* budget)
    : unit_(unit), file_(std::move(file)), memory_(&memory), budget_(budget), started_(true) {}

OutputChannel::~OutputChannel() {
  flush_quietly();
  if (owns_fd_) ::close(fd_);
}

void OutputChannel::put_slow(std::string_view text) {
  while (!text.empty()) {
    if (len_ == kCapacity) drain();
    std::size_t n = std::min(text.size(), kCapacity - len_);
    std::memcpy(buf_ + len_, text.data(), n);
    len_ += n;
    text.remove_prefix(n);
  }
}

bool OutputChannel::cut(int& err) noexcept {
  // Only a regular file can be cut; a device or a pipe is written as it is.
  struct stat st {};
  // Only a failed ftruncate is an error; a failed fstat or a non-regular file counts as cut.
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
    err = errno;
    return false;
  }
  started_ = true;
  return true;
}

void OutputChannel::complete() {
  drain();
  // After drain(), started_ is false only if no bytes ever reached the file, so only then is it
  // cut.
  if (started_ || failed_) return;
  int err = 0;
  if (!cut(err)) {
    failed_ = true;
    stop_write(name(), err);
  }
}

bool OutputChannel::write_all(int& err) noexcept {
  if (memory_ != nullptr) {
    try {
      memory_->append(buf_, len_);
    } catch (const std::bad_alloc&) {
      err = ENOMEM;
      return false;
    }
    len_ = 0;
    return true;
  }
  // The first record cuts the file off behind itself.
  if (!started_ && !cut(err)) return false;
  std::size_t done = 0;
  while (done < len_) {
    // write may take fewer bytes than asked, so this loops until all of len_ is out, retrying on
    // EINTR.
    ssize_t n = ::write(fd_, buf_ + done, len_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  len_ = 0;
  return true;
}

bool OutputChannel::within_budget() noexcept {
  if (budget_ == nullptr) return true;
  if (len_ <= budget_->remaining) {
    budget_->remaining -= len_;
    return true;
  }
  // Keeps the prefix that fits. Example: remaining 100 and len_ 300 write 100 bytes and leave
  // remaining 0.
  len_ = budget_->remaining;
  budget_->remaining = 0;
  int err = 0;
  write_all(err);
  failed_ = true;
  len_ = 0;
  return false;
}

void OutputChannel::drain() {
  if (len_ == 0 || failed_) {
    len_ = 0;
    return;
  }
  if (!within_budget()) {
    RunStop stop(RunStop::Kind::OutputLimit, "the outputs reached their budget while writing " + file_);
    stop.file = file_;
    throw stop;
  }
  int err = 0;
  if (!write_all(err)) {
    failed_ = true;
    len_ = 0;
    stop_write(name(), err);
  }
}

void OutputChannel::flush_quietly() noexcept {
  if (len_ == 0 || failed_) {
    len_ = 0;
    return;
  }
  if (!within_budget()) return;
  int err = 0;
  if (!write_all(err)) failed_ = true;
  len_ = 0;
}

}  // namespace core2d
