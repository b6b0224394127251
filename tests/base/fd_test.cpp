#include "base/fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace base {
namespace {

// A failed write carries the system's error number beside its text, so a
// caller can tell a reader that went away from a real failure.
TEST(WriteAll, FailureCarriesTheSystemError) {
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  ASSERT_TRUE(writeAll(writeEnd.get(), "before"));
  readEnd.reset();
  Result<void> r = writeAll(writeEnd.get(), "after");
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().systemError, EPIPE);
  EXPECT_EQ(r.error().message, "broken pipe");
}

// The wake pipe: readable after wakePipe, however often it was woken, and
// no longer after drainPipe, which returns on an empty pipe (it does not
// block); neither end survives an exec.
TEST(WakePipe, WakeAndDrain) {
  Result<WakePipe> pipe = openWakePipe();
  ASSERT_TRUE(pipe) << pipe.error().message;
  const WakePipe& p = pipe.value();
  auto readable = [&] {
    pollfd fd{p.read.get(), POLLIN, 0};
    return poll(&fd, 1, 0) == 1;
  };
  for (int fd : {p.read.get(), p.write.get()}) {
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_FALSE(readable());
  drainPipe(p.read.get());
  wakePipe(p.write.get());
  EXPECT_TRUE(readable());
  for (int i = 0; i < 100000; ++i) wakePipe(p.write.get());  // far past a full pipe
  EXPECT_TRUE(readable());
  drainPipe(p.read.get());
  EXPECT_FALSE(readable());
}

TEST(SystemError, TextStartsInLowerCase) {
  Error e = systemError(ENOENT);
  EXPECT_EQ(e.message, "no such file or directory");
  EXPECT_EQ(e.systemError, ENOENT);
  EXPECT_EQ(Error{"plain"}.systemError, 0);
}

}  // namespace
}  // namespace base
