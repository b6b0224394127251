/*
 * Tells whether a run's input and output are terminals, and writes data without reporting failure.
 */
#include "main/io.hpp"

#include <termios.h>

#include "base/fd.hpp"

namespace cli {

bool isTerminal(int fd) {
  struct termios t;
  return tcgetattr(fd, &t) == 0;
}

// A negative override means unset; 0 forces "no" and a positive value "yes".
bool inIsTerminal(const Io& io) { return io.forceInTerminal >= 0 ? io.forceInTerminal != 0 : isTerminal(io.in); }

bool outIsTerminal(const Io& io) {
  return io.forceOutTerminal >= 0 ? io.forceOutTerminal != 0 : isTerminal(io.out);
}

void writeIgnoringErrors(int fd, std::string_view data) { (void)base::writeAll(fd, data); }

}  // namespace cli
