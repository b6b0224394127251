#pragma once
// Helper processes for tests that need real servers: starting and stopping
// them, finding programs, free loopback ports and scratch directories.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A child process started by a test; stopped (SIGTERM, then reaped) when
// this object goes. Movable, not copyable.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `argv` (argv[0] a path) with standard input from /dev/null,
  // standard output to the file `outPath` or, when that is empty, to a pipe
  // read by readLine, and standard error to `errPath` (or /dev/null when
  // empty). False when it cannot start.
  bool start(const std::vector<std::string>& argv, const std::string& errPath = "",
             const std::string& outPath = "");

  // The next line the child wrote to standard output, without its line
  // feed; nothing when the child closed it or `timeoutMs` passed first.
  std::optional<std::string> readLine(int timeoutMs);

  // Stops the child and waits for it; a no-op when none runs.
  void stop();

  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

// The full path of program `name` found on PATH, or "" when there is none.
// A compiled program is preferred to a script wrapper of the same name.
std::string findProgram(std::string_view name);

// Runs `argv` to its end with all output discarded; its exit status, or -1.
int runProgram(const std::vector<std::string>& argv);

// What a command run by runCommand did.
struct CommandResult {
  int status = -1;     // the exit status, or -1 when it did not start or exit
  std::string output;  // standard output and standard error, interleaved
};

// The current environment with `env` ("NAME=value") in place of the
// variables it names.
std::vector<std::string> environmentWith(const std::vector<std::string>& env);

// Runs `argv` (argv[0] a path) to its end in directory `dir` (the current one
// when empty), with standard input from /dev/null and `env` ("NAME=value",
// each replacing a variable of that name) added to the environment.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& dir = "",
                         const std::vector<std::string>& env = {});

// Sends `sig` to process `pid`, a request to end. Under ThreadSanitizer,
// whose runtime may hold a signal back for a sleeping thread, the request
// is sent again each second the process still runs, up to ten times;
// without it one is sent. False when the first cannot be sent.
bool requestEnd(pid_t pid, int sig);

// Whether a test that needs an outside program fails, rather than skips,
// when the program is missing: so it is under continuous integration (CI=true).
bool missingProgramFails();

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// Whether something accepts TCP connections on 127.0.0.1:`port` within
// `timeoutMs`.
bool waitForPort(int port, int timeoutMs);

// A new private directory under the system's temporary directory.
std::string makeTempDir();

// Removes `path` and everything below it.
void removeTree(const std::string& path);

// The whole content of the file at `path` ("" when it cannot be read).
std::string readWholeFile(const std::string& path);

}  // namespace testing_support
