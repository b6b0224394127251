/*
 * Runs outside programs for tests, along with the ports, directories and files they need. A
 * ChildProcess owns one process id and the read end of one pipe: start fills both, readLine drains
 * the pipe through a buffer, and stop or the destructor gives both up. The one-shot runners
 * instead wait for the program to end and report its exit status. Both ways build their null-ended
 * argument arrays with the same helper, whose pointers borrow from the caller's strings.
 */
#include "support/child_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/sanitizers.hpp"

extern char** environ;

namespace testing_support {

namespace {

// The pointers stay valid only while `argv` lives unchanged, so callers keep the strings in a
// named variable or parameter until the program has started.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::~ChildProcess() { stop(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), out_(other.out_), pending_(std::move(other.pending_)) {
  // The emptied source must not own the child any more, or its destructor would end the process
  // this object now holds.
  other.pid_ = -1;
  other.out_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended first; overwriting its id and descriptor would leave it
    // running and unreaped.
    stop();
    pid_ = other.pid_;
    out_ = other.out_;
    pending_ = std::move(other.pending_);
    other.pid_ = -1;
    other.out_ = -1;
  }
  return *this;
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& errPath,
                         const std::string& outPath) {
  stop();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outPath.empty()) {
    // The copy made by dup2 lacks the close-on-exec flag, so descriptor 1 survives in the child
    // while both original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.empty() ? "/dev/null" : errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args = argvPointers(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or readLine would never see end of file after the child
  // exits. With `outPath` set no writer is left at all, so readLine finds the end at once.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  pid_ = pid;
  out_ = fds[0];
  return true;
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Buffered text is served before the descriptor or the deadline is looked at, so one read of
    // "a\nb\n" answers two calls, the second without polling.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the time left is worked out afresh
    // from the fixed deadline.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void ChildProcess::stop() {
  // The guard matters: kill with -1 would signal every process the user may signal. The wait that
  // follows has no time limit, so the child has to end on SIGTERM.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

std::string findProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::string script;
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // An empty PATH entry means the current directory: "/a::/b" is searched as "/a", "." and "/b".
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(name);
    if (access(candidate.c_str(), X_OK) == 0) {
      // A script wrapper (a version manager's shim) starts far slower than
      // the program it runs: keep looking for the program itself.
      char magic[2] = {};
      std::ifstream(candidate, std::ios::binary).read(magic, 2);
      if (magic[0] != '#' || magic[1] != '!') return candidate;
      // Only the first script is remembered, which keeps PATH order among scripts; it is returned
      // when no later directory has a compiled program.
      if (script.empty()) script = candidate;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return script;
}

int runProgram(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = argvPointers(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> environmentWith(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& added : env) {
      // The name keeps its "=", so "PATH=/x" replaces "PATH=..." but not "PATHS=...". An added
      // string without "=" gives an empty name and replaces nothing, though it is still appended.
      std::string_view name = std::string_view(added).substr(0, added.find('=') + 1);
      replaced = replaced || (!name.empty() && entry.starts_with(name));
    }
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), env.begin(), env.end());
  return out;
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& env) {
  // Both arrays are built before the fork, so the child allocates no memory between fork and exec.
  std::vector<std::string> envStrings = environmentWith(env);
  std::vector<char*> envp = argvPointers(envStrings);
  std::vector<char*> args = argvPointers(argv);

  CommandResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    // A failed chdir or exec reaches the caller as exit status 127. _exit skips the exit handlers
    // and buffered output the child copied from the test process.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  // Output is read to its end before waitpid, since a child that fills the pipe would block and
  // never exit.
  while ((n = read(fds[0], buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool missingProgramFails() {
  const char* ci = std::getenv("CI");
  // Only the exact value "true" counts; "1" does not.
  return ci != nullptr && std::string_view(ci) == "true";
}

int freeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  // The port in `addr` is still zero, which makes the system pick a free one; getsockname then
  // writes the choice back into `addr`.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

bool waitForPort(int port, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt takes a new socket, because one whose connect failed can't be reliably reused.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sivo-test-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, so the string then holds the real path. An
  // empty string reports failure.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  // The error-code overload keeps a failed removal from throwing during a test's cleanup.
  std::filesystem::remove_all(path, ec);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// Whether process `pid` is gone or has ended and waits to be reaped.
bool hasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The program name stands in parentheses and may itself contain ")" or spaces, so the last ")"
  // is sought. In "42 (a) b) Z 1" the state letter "Z" comes two places after it.
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
         line[close + 2] == 'X';
}

}  // namespace

bool requestEnd(pid_t pid, int sig) {
  if (kill(pid, sig) != 0) return false;
  // Each round polls 100 times at 10 ms, about a second, before sending again. hasEnded is asked
  // as well as kill, because kill still succeeds on an ended process that nobody has reaped. True
  // means the first signal was sent, not that the process has ended.
  for (int i = 0; kThreadSanitizer && i < 10; ++i) {
    for (int waited = 0; waited < 100 && !hasEnded(pid); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (hasEnded(pid) || kill(pid, sig) != 0) break;
  }
  return true;
}

}  // namespace testing_support
