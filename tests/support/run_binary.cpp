/*
 * Runs the binary at SIVO_BINARY_PATH once per call and gathers what it writes. The call opens the
 * pipes, files or terminal it needs, forks, and gives the child its ends as descriptors 0 to 2.
 * The parent then closes its copies of those ends, feeds the input from a thread, polls both
 * output pipes until they close, and reaps the child last.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace testing_support {

RunResult runSivo(const std::vector<std::string>& args, const RunOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  int ptyMaster = -1, ptySlave = -1;
  // A failed setup step returns the default result, whose status of -1 no finished child can give.
  // Close-on-exec matters: a child that kept the write end of its own input pipe would never see
  // end of input.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return {};
  if (options.stdinTerminal || options.stdoutTerminal) {
    if (openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr) != 0) return {};
  }
  const bool pipeIn = !options.stdinTerminal && options.inputPath.empty();
  if (pipeIn && pipe2(inPipe, O_CLOEXEC) != 0) return {};
  int inFile = -1, outFile = -1;
  if (!options.inputPath.empty()) {
    inFile = open(options.inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFile < 0) return {};
  }
  if (!options.outputPath.empty()) {
    outFile = open(options.outputPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (outFile < 0) return {};
  }

  std::vector<std::string> argStrings;
  argStrings.push_back(SIVO_BINARY_PATH);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argStrings, so it must be complete by now: growing it could move the
  // strings.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  envStrings.insert(envStrings.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (options.newSession) setsid();
    // Set after the fork, so the limit binds the child and not the test process.
    if (options.addressSpaceLimit != 0) {
      rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    int in = options.stdinTerminal ? ptySlave : inFile >= 0 ? inFile : inPipe[0];
    dup2(in, 0);
    dup2(options.stdoutTerminal ? ptySlave : outFile >= 0 ? outFile : outPipe[1], 1);
    dup2(errPipe[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  if (inFile >= 0) close(inFile);
  if (outFile >= 0) close(outFile);
  std::thread writer;
  if (ptySlave >= 0) close(ptySlave);
  if (pipeIn) {
    close(inPipe[0]);
    // A separate thread, because a child blocked on a full output pipe stops reading its input,
    // and a parent still writing would then wait forever.
    writer = std::thread([fd = inPipe[1], &options] {
      signal(SIGPIPE, SIG_IGN);
      const char* p = options.input.data();
      size_t left = options.input.size();
      while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
      }
      close(fd);
    });
  }

  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, so a closed pipe stays in its slot.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      if (i == 0 && result.out.size() >= options.outputLimit) {
        result.out.resize(options.outputLimit);
        close(fds[0].fd);  // the reader goes away
        fds[0].fd = -1;
        --open;
      }
    }
  }
  if (writer.joinable()) writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137, as in a shell.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (ptyMaster >= 0) close(ptyMaster);
  return result;
}

}  // namespace testing_support
