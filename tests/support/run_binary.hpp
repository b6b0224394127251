#pragma once
// Runs the built sivo binary as a child process and collects what it wrote.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

struct RunOptions {
  // Bytes written to the child's standard input (a pipe), unless
  // stdinTerminal is set, in which case standard input is a pseudo-terminal.
  std::string input;
  bool stdinTerminal = false;
  // Whether standard output is a pseudo-terminal too (what is written to it
  // is not collected).
  bool stdoutTerminal = false;
  // Whether the child starts a new session, so it has no controlling
  // terminal.
  bool newSession = false;
  // Extra environment entries "NAME=value" (added to the current environment).
  std::vector<std::string> env;
  // When set, standard input is this file instead of `input`.
  std::string inputPath;
  // When set, standard output goes to this file (opened for writing, not
  // truncated: "/dev/full" works) and is not collected.
  std::string outputPath;
  // Standard output is read up to this many bytes, then the pipe is closed,
  // as a reader that goes away early does.
  size_t outputLimit = SIZE_MAX;
  // When non-zero, the child's address space is limited to this many bytes.
  size_t addressSpaceLimit = 0;
};

// Runs the sivo binary with `args` (not including the program name).
RunResult runSivo(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace testing_support
