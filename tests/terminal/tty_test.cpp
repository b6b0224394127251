#include "terminal/tty.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <map>
#include <string>

#include "support/env_of.hpp"

namespace terminal {
namespace {

using testing_support::envOf;

TEST(Tty, CharacterSetFromLocale) {
  struct Case {
    std::map<std::string, std::string> env;
    int want;  // 1 UTF-8, 0 US-ASCII, -1 not supported
  };
  // LC_ALL comes first, then LC_CTYPE, then LANG, and an empty value counts as unset, which is why
  // the last case is decided by LC_CTYPE. A locale that names no character set means UTF-8, except
  // C and POSIX, which mean US-ASCII. A suffix such as "@euro" is ignored.
  const Case cases[] = {
      {{}, 1},
      {{{"LANG", "C"}}, 0},
      {{{"LANG", "POSIX"}}, 0},
      {{{"LANG", "C.UTF-8"}}, 1},
      {{{"LANG", "en_US.utf8"}}, 1},
      {{{"LANG", "en_US.UTF-8@euro"}}, 1},
      {{{"LANG", "en_US"}}, 1},
      {{{"LANG", "en_US.US-ASCII"}}, 0},
      {{{"LANG", "C.ascii"}}, 0},
      {{{"LANG", "x.ISO646"}}, 0},
      {{{"LANG", "de_DE.ISO-8859-1"}}, -1},
      {{{"LANG", "ja_JP.eucJP"}}, -1},
      {{{"LC_ALL", "C"}, {"LANG", "de_DE.ISO-8859-1"}}, 0},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "de_DE.ISO-8859-1"}, {"LANG", "C"}}, -1},
  };
  for (const Case& c : cases) {
    auto r = localeIsUtf8(envOf(c.env));
    std::string desc;
    for (const auto& [k, v] : c.env) desc += k + "=" + v + " ";
    if (c.want < 0) {
      ASSERT_FALSE(r.has_value()) << desc;
      EXPECT_EQ(r.error().message, "character set not supported");
    } else {
      ASSERT_TRUE(r.has_value()) << desc;
      EXPECT_EQ(r.value(), c.want == 1) << desc;
    }
  }
}

TEST(Tty, Sizes) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct Case {
    int cols, rows;
    std::map<std::string, std::string> env;
    Point want;
  };
  // Width and height are settled separately: the terminal's own value if it is not 0, then the
  // variable if it is a positive number, then 80 or 25. So 100x0 with LINES=33 gives 100x33, and
  // "0" or "x" in a variable is passed over.
  const Case cases[] = {
      {0, 0, {}, {80, 25}},
      {0, 0, {{"COLUMNS", "120"}, {"LINES", "40"}}, {120, 40}},
      {0, 0, {{"COLUMNS", "0"}, {"LINES", "x"}}, {80, 25}},
      {100, 0, {{"LINES", "33"}}, {100, 33}},
      {132, 43, {{"COLUMNS", "120"}, {"LINES", "40"}}, {132, 43}},
  };
  for (const Case& c : cases) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(c.cols);
    ws.ws_row = static_cast<unsigned short>(c.rows);
    // Both sides of the pair share one size, so what is set on the master is read back from the
    // slave.
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    EXPECT_EQ(windowSize(slave, envOf(c.env)), c.want) << c.cols << "x" << c.rows;
  }
  // initialSize asks no terminal: the variables override the defaults passed in, again one
  // dimension at a time.
  EXPECT_EQ(initialSize(envOf({}), 80, 24), (Point{80, 24}));
  EXPECT_EQ(initialSize(envOf({{"COLUMNS", "90"}}), 80, 24), (Point{90, 24}));
  close(master);
  close(slave);
}

TEST(Tty, RawModeIsSetAndRestoredExactly) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto saved = readModes(slave);
  ASSERT_TRUE(saved.has_value());
  {
    auto raw = RawMode::enter(slave, saved.value());
    ASSERT_TRUE(raw.has_value()) << raw.error().message;
    // The moved-to object must carry the duty to restore the modes, which it does when the block
    // ends.
    RawMode moved = std::move(raw).value();
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    // With these input flags off, bytes arrive unchanged: carriage return is not turned into
    // newline, and Ctrl-S and Ctrl-Q do not stop the output.
    EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    // A read waits for at least one byte and has no time limit.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  // Compares the whole structure, so control characters and speeds must be back as well as the
  // flags.
  EXPECT_EQ(std::memcmp(&after, &saved.value(), sizeof after), 0);
  close(master);
  close(slave);
}

TEST(Tty, OpenFailures) {
  auto missing = openDevice("/nonexistent/tty");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "open /nonexistent/tty: no such file or directory");
  // Opening succeeds for any device that can be opened; that it is not a terminal only shows when
  // its modes are read.
  auto notTty = openDevice("/dev/null");
  ASSERT_TRUE(notTty.has_value());
  auto modes = readModes(notTty.value().get());
  ASSERT_FALSE(modes.has_value());
  EXPECT_EQ(modes.error().message, "failed to get state: inappropriate ioctl for device");
}

TEST(Tty, RawModeIsSetAgainAndCanBeLeftToAnotherJob) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto saved = readModes(slave);
  ASSERT_TRUE(saved.has_value());
  const termios raw = rawModes(saved.value());
  auto same = [&](const termios& want) {
    termios t{};
    return tcgetattr(slave, &t) == 0 && std::memcmp(&t, &want, sizeof t) == 0;
  };
  {
    auto entered = RawMode::enter(slave, saved.value());
    ASSERT_TRUE(entered.has_value());
    RawMode mode = std::move(entered).value();
    // Someone else put the terminal back in its own modes.
    ASSERT_TRUE(setModes(slave, saved.value()));
    ASSERT_TRUE(mode.reapply());
    EXPECT_TRUE(same(raw));
    // A key typed before raw mode is set again is still there to read.
    ASSERT_EQ(write(master, "q", 1), 1);
    pollfd typed{slave, POLLIN, 0};
    ASSERT_EQ(poll(&typed, 1, 5000), 1);
    ASSERT_TRUE(mode.reapply());
    char key = 0;
    ASSERT_EQ(poll(&typed, 1, 0), 1);
    ASSERT_EQ(read(slave, &key, 1), 1);
    EXPECT_EQ(key, 'q');
    mode.restore();
    EXPECT_TRUE(same(saved.value()));
    mode.restore();  // nothing to restore now
    ASSERT_TRUE(mode.reapply());
    EXPECT_TRUE(same(raw));
    // Another job owns the terminal now: its modes stay when the guard goes.
    mode.disown();
    termios other = raw;
    other.c_lflag |= ECHO;
    ASSERT_TRUE(setModes(slave, other));
  }
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_NE(t.c_lflag & ECHO, 0u);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
  EXPECT_TRUE(RawMode().reapply());  // a guard that never entered does nothing
  close(master);
  close(slave);
}

// In a forked child: a session of its own with the terminal as its
// controlling terminal; its group is in the foreground, a new group is not.
TEST(Tty, ForegroundGroup) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(inForeground(slave));  // not the controlling terminal here
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    int code = inForeground(slave) ? 0 : 1;
    pid_t grandchild = fork();
    if (grandchild == 0) {
      setpgid(0, 0);
      _exit(inForeground(slave) ? 1 : 0);
    }
    int status = 0;
    waitpid(grandchild, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) code |= 2;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the session's group was not in the foreground; 2: a new group was";
  close(master);
  close(slave);
}

// The dispositions before and after, for the signals the watch catches.
struct Dispositions {
  std::map<int, struct sigaction> saved;
  Dispositions() {
    for (int sig : SignalWatch::kSignals) sigaction(sig, nullptr, &saved[sig]);
  }
  ~Dispositions() {
    for (auto& [sig, sa] : saved) sigaction(sig, &sa, nullptr);
  }
};

void setDisposition(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// Signals raised in this process reach the handler, not their default
// actions; take() tells what came and in which order.
TEST(SignalWatch, TellsWhatArrivedAndInWhichOrder) {
  Dispositions keep;
  for (int sig : {SIGTSTP, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) setDisposition(sig, SIG_DFL);
  auto watch = SignalWatch::watch();
  ASSERT_TRUE(watch.has_value()) << watch.error().message;
  SignalWatch& w = *watch.value();
  EXPECT_FALSE(readable(w.readFd()));

  raise(SIGWINCH);
  raise(SIGTSTP);
  raise(SIGCONT);
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_TRUE(readable(w.readFd()));
  SignalWatch::Arrived got = w.take();
  EXPECT_FALSE(readable(w.readFd()));
  EXPECT_TRUE(got.resized);
  EXPECT_FALSE(got.stopLast());  // continued after the stop
  EXPECT_NE(got.cont, 0u);
  EXPECT_EQ(got.end, SIGHUP);  // the first request to end

  raise(SIGCONT);
  raise(SIGTSTP);
  got = w.take();
  EXPECT_FALSE(got.resized);
  EXPECT_TRUE(got.stopLast());
  EXPECT_EQ(got.end, 0);

  got = w.take();  // nothing new
  EXPECT_EQ(got.stop, 0u);
  EXPECT_EQ(got.cont, 0u);

  w.wake();
  EXPECT_TRUE(readable(w.readFd()));
  got = w.take();
  EXPECT_FALSE(got.resized || got.stopLast() || got.end != 0);
}

// A signal ignored (as nohup leaves SIGHUP) or handled by someone else stays
// so; restore() puts every disposition back and hands over what was not
// taken.
TEST(SignalWatch, LeavesIgnoredSignalsAndRestores) {
  Dispositions keep;
  setDisposition(SIGHUP, SIG_IGN);
  setDisposition(SIGTERM, SIG_DFL);
  setDisposition(SIGINT, SIG_DFL);
  auto watch = SignalWatch::watch();
  ASSERT_TRUE(watch.has_value());
  struct sigaction sa {};
  sigaction(SIGHUP, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
  sigaction(SIGTERM, nullptr, &sa);
  EXPECT_NE(sa.sa_handler, SIG_DFL);
  raise(SIGHUP);
  EXPECT_EQ(watch.value()->take().end, 0);

  raise(SIGINT);
  SignalWatch::Arrived left = watch.value()->restore();
  EXPECT_EQ(left.end, SIGINT);
  sigaction(SIGTERM, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
  sigaction(SIGHUP, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
  EXPECT_EQ(watch.value()->restore().end, 0);  // once only
}

// raiseWithDefaultAction, in forked children: SIGTERM ends the process
// although a handler is installed; SIGTSTP stops a process that a parent in
// the same session can continue, and the handler is back afterwards.
TEST(SignalWatch, RaiseWithDefaultAction) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto watch = SignalWatch::watch();
    raiseWithDefaultAction(SIGTERM);
    _exit(watch ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);
    setDisposition(SIGTSTP, SIG_DFL);
    auto watch = SignalWatch::watch();
    if (!watch) _exit(1);
    raiseWithDefaultAction(SIGTSTP);
    struct sigaction sa {};
    sigaction(SIGTSTP, nullptr, &sa);
    _exit(sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN ? 0 : 2);
  }
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace terminal
