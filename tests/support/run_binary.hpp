#pragma once
// Runs the built sivo binary as a child process and collects what it wrote.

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
};

// Runs the sivo binary with `args` (not including the program name).
RunResult runSivo(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace testing_support
