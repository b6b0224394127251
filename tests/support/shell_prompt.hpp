#pragma once
// Runs a shell command the way a user runs it at a shell prompt: standard
// input is a terminal (a pseudo-terminal nobody types into), standard output
// and standard error are collected. Documented examples run this way, so
// that a source named on the command line is taken as it would be by hand.

#include <string>
#include <vector>

namespace testing_support {

// What a command run by runAtPrompt did.
struct PromptResult {
  int status = -1;        // the exit status (128 + the signal when one ended it)
  std::string out;        // standard output
  std::string err;        // standard error
  bool timedOut = false;  // killed when the time limit passed
};

// Runs `command` with /bin/sh -c in directory `dir`, in a session of its own
// whose standard input is a fresh pseudo-terminal, with `env` ("NAME=value",
// each replacing a variable of that name) added to the environment. A command
// still running after `timeoutMs` is killed with everything it started.
PromptResult runAtPrompt(const std::string& command, const std::string& dir, const std::vector<std::string>& env,
                         int timeoutMs);

}  // namespace testing_support
