/*
 * Runs a shell as a child with a pseudo-terminal as input and two pipes as output. The parent
 * polls both pipes until each has ended or the time is up, then reaps the child and turns its wait
 * status into one number.
 */
#include "support/shell_prompt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "support/child_process.hpp"

namespace testing_support {

namespace {

// The pointers lead into `strings`, which must outlive them unchanged; the closing null is what
// execve needs to find the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

PromptResult runAtPrompt(const std::string& command, const std::string& dir, const std::vector<std::string>& env,
                         int timeoutMs) {
  PromptResult result;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argStrings = {"/bin/sh", "-c", command};
  std::vector<std::string> envStrings = environmentWith(env);
  std::vector<char*> argv = pointers(argStrings);
  std::vector<char*> envp = pointers(envStrings);

  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // its own process group, so a time-out ends all of it
    dup2(slave, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the pipes would never report their end.
  close(slave);
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    close(master);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  // Ends when both pipes have ended, not when the shell exits: a background process that still
  // holds one keeps the loop waiting.
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        close(p.fd);
        // poll skips a negative descriptor and clears its revents, so the ended pipe is not read
        // again.
        p.fd = -1;
        --open;
        continue;
      }
      (&p == &fds[0] ? result.out : result.err).append(buf, static_cast<size_t>(n));
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A shell ended by SIGKILL gives 137 (128 + 9).
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Closed only after the child is reaped, since closing it hangs up the child's terminal.
  close(master);
  return result;
}

}  // namespace testing_support
