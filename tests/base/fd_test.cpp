#include "base/fd.hpp"

#include <gtest/gtest.h>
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

TEST(SystemError, TextStartsInLowerCase) {
  Error e = systemError(ENOENT);
  EXPECT_EQ(e.message, "no such file or directory");
  EXPECT_EQ(e.systemError, ENOENT);
  EXPECT_EQ(Error{"plain"}.systemError, 0);
}

}  // namespace
}  // namespace base
