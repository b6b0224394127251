#include "base/stop_signal.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace base {

namespace {

// Without a descriptor of its own a waiter looks at the flag this often.
constexpr int kFallbackPollMs = 20;

}  // namespace

StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopSignal::set() {
  if (set_.exchange(true, std::memory_order_acq_rel)) return;
  if (fd_.valid()) {
    const uint64_t one = 1;
    ssize_t w = ::write(fd_.get(), &one, sizeof one);
    (void)w;  // a counter that cannot overflow from one write
  }
}

bool StopSignal::waitReadable(int fd) const {
  for (;;) {
    if (isSet()) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {fd_.get(), POLLIN, 0}};
    const int n = poll(fds, fd_.valid() ? 2 : 1, fd_.valid() ? -1 : kFallbackPollMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (isSet()) return false;
    if (fds[0].revents != 0) return true;
  }
}

}  // namespace base
