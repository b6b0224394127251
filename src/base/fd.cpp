/*
 * Closes descriptors, writes whole texts and wakes a polling thread through a pipe whose two ends
 * are both non-blocking.
 */
#include "base/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Keeps the destructor from closing the same number twice.
  fd_ = -1;
}

Result<void> writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<WakePipe> openWakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return systemError(errno);
  return WakePipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void wakePipe(int writeFd) {
  char b = 1;
  ssize_t w = ::write(writeFd, &b, 1);
  (void)w;
}

void drainPipe(int readFd) {
  char buf[64];
  // An empty pipe gives -1 (EAGAIN), which ends the loop; a blocking one would hang here.
  while (::read(readFd, buf, sizeof buf) > 0) {
  }
}

}  // namespace base
