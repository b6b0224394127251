#pragma once
// File descriptors: ownership, writing a whole text, and the pipes that
// wake a thread waiting in poll().

#include <string_view>

#include "base/error.hpp"

namespace base {

// An owned file descriptor, closed on destruction. Movable, not copyable.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership: returns the descriptor (-1 if none) without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor, if any.
  void reset();

 private:
  int fd_ = -1;
};

// Writes all of `bytes` to `fd`, retrying short writes and EINTR. Fails
// with the system's error (systemError) at the first write that fails.
Result<void> writeAll(int fd, std::string_view bytes);

// A non-blocking, close-on-exec pipe for wakePipe and drainPipe.
struct WakePipe {
  UniqueFd read;
  UniqueFd write;
};

// Opens a WakePipe. Fails with the system's error.
Result<WakePipe> openWakePipe();

// Makes the read end of a non-blocking pipe readable, to wake a thread
// waiting on it: writes one byte to `writeFd`. A full pipe is readable
// already, so a failed write changes nothing. Safe in a signal handler.
void wakePipe(int writeFd);

// Reads every byte the non-blocking pipe `readFd` holds, so that it is no
// longer readable until the next wakePipe.
void drainPipe(int readFd);

}  // namespace base
