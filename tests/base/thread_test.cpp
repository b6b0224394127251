#include "base/thread.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "support/sanitizers.hpp"

namespace base {
namespace {

TEST(StartThread, RunsTheBody) {
  std::atomic<int> ran{0};
  Result<std::thread> t = startThread([&] { ran = 42; });
  ASSERT_TRUE(t) << t.error().message;
  t.value().join();
  EXPECT_EQ(ran.load(), 42);
}

// With no address space left for a thread's stack the system refuses the
// thread: that is an error value, not an exception that ends the process.
TEST(StartThread, RefusalIsAnErrorValue) {
  if (testing_support::kShadowMemory) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    // The limit is what the process maps now and 1 MiB more: no room for a
    // stack of the default size.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1 << 20);
    std::string out;
    if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) {
      out = "cannot set the limit";
    } else {
      // A stack kept from a finished thread may be reused, so threads that
      // wait are started until one is refused.
      std::atomic<bool> release{false};
      std::vector<std::thread> started;
      out = "started";
      while (started.size() < 16) {
        Result<std::thread> t = startThread([&] {
          while (!release) std::this_thread::yield();
        });
        if (!t) {
          out = t.error().message + " " + std::to_string(t.error().systemError);
          break;
        }
        started.push_back(std::move(t).value());
      }
      release = true;
      for (std::thread& t : started) t.join();
    }
    ssize_t w = write(report[1], out.data(), out.size());
    (void)w;
    _exit(0);
  }
  close(report[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(report[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(got, "cannot start a thread: resource temporarily unavailable " + std::to_string(EAGAIN));
}

}  // namespace
}  // namespace base
