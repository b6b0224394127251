#pragma once
// The process's descriptors and terminal test, passed down so the whole
// program can run inside a test with pipes in their place.

#include <string_view>

namespace cli {

// Standard input, output and error of a run.
struct Io {
  int in = 0;
  int out = 1;
  int err = 2;
  // When set, overrides the terminal test of `in` and `out` (tests use it).
  int forceInTerminal = -1;
  int forceOutTerminal = -1;
};

// Whether `fd` is a terminal: the terminal-attributes query on it succeeds.
bool isTerminal(int fd);

// Whether standard input (resp. output) of `io` is a terminal.
bool inIsTerminal(const Io& io);
bool outIsTerminal(const Io& io);

// Writes all of `data` to `fd`, retrying short writes; a failed write ends
// the writing and is ignored (base::writeAll reports it instead).
void writeIgnoringErrors(int fd, std::string_view data);

}  // namespace cli
