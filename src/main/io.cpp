#include "main/io.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace cli {

bool isTerminal(int fd) {
  struct termios t;
  return tcgetattr(fd, &t) == 0;
}

bool inIsTerminal(const Io& io) {
  return io.forceInTerminal >= 0 ? io.forceInTerminal != 0 : isTerminal(io.in);
}

bool outIsTerminal(const Io& io) {
  return io.forceOutTerminal >= 0 ? io.forceOutTerminal != 0 : isTerminal(io.out);
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace cli
