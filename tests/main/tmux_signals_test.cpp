// The terminal always comes back: the built binary in a real terminal (tmux)
// when its threads cannot start, when it is stopped and continued, and when
// it is ended by a signal from outside.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/child_process.hpp"
#include "support/sanitizers.hpp"
#include "support/tmux_session.hpp"

namespace {

using testing_support::boxed;
using testing_support::Lines;
using testing_support::shellQuote;
using testing_support::shellShows;
using testing_support::Tmux;
using testing_support::TmuxSession;

const std::string kDoc = "<p class=a>one</p>\n<div>two</div>\n";

// Ctrl-C still ends the explorer as usual: status 0, the modes as before.
void quitWithCtrlC(TmuxSession& s) {
  s.press("C-c");
  EXPECT_TRUE(s.waitForAnyLine("exit status 0")) << s.lastScreen();
  EXPECT_TRUE(s.waitForModesSaved());
  EXPECT_EQ(s.modes("before"), s.modes("after"));
}

// Each thread's stack is as large as the stack limit, which is more than the
// address space allows: the first thread the screen starts is refused. The
// explorer ends with the message and status 2, the terminal as it was.
TEST_F(Tmux, ThreadsThatCannotStartEndWithStatus2) {
  if (testing_support::kShadowMemory) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  TmuxSession s({.width = 60, .height = 8, .document = kDoc, .addressSpaceKiB = 2 << 20, .stackKiB = 4 << 20});
  EXPECT_TRUE(s.waitFor([](const Lines& l) {
    return shellShows(l, {"cannot start a thread: resource temporarily unavailable", "exit status 2"});
  })) << s.lastScreen();
  EXPECT_TRUE(s.waitForModesSaved());
  EXPECT_EQ(s.modes("before"), s.modes("after"));
}

// SIGTSTP under a job-control shell: the terminal is given back (the shell's
// screen and modes while sivo is stopped), and fg brings the explorer back
// as it was, taking keys again.
TEST_F(Tmux, StopAndForegroundUnderJobControl) {
  TmuxSession s({.width = 40, .height = 8, .document = kDoc, .jobControl = true});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  s.type("ab");
  ASSERT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorab", 38))) << s.lastScreen();
  const int pid = s.sivoPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  EXPECT_TRUE(s.waitFor([](const Lines& l) {
    return !l.empty() && TmuxSession::trimRight(l[0]) == "before-marker";
  })) << s.lastScreen();
  ASSERT_TRUE(s.waitForModesSaved("during"));
  EXPECT_EQ(s.modes("during"), s.modes("before"));
  s.resume();
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorab", 38))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(3, boxed("No nodes found for ab", 38))) << s.lastScreen();
  s.type("c");
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorabc", 38))) << s.lastScreen();
  quitWithCtrlC(s);
}

// SIGSTOP cannot be caught: while sivo is stopped, something else writes to
// the terminal and puts it back in cooked mode. SIGCONT makes sivo send the
// whole screen again and set raw mode again (a key shows at once, with no
// Enter).
TEST_F(Tmux, ContinueAfterStopRedrawsAndSetsRawModeAgain) {
  TmuxSession s({.width = 40, .height = 8, .document = kDoc});
  Lines want = {
      "┌" + testing_support::repeat("─", 38) + "┐",
      boxed("Enter a CSS Selector", 38),
      "├" + testing_support::repeat("─", 38) + "┤",
      boxed("<p class=a>one</p>", 38),
      boxed("<div>two</div>", 38),
      boxed("", 38),
      boxed("", 38),
      "└" + testing_support::repeat("─", 38) + "┘",
  };
  ASSERT_TRUE(s.waitForScreen(want)) << s.lastScreen();
  const int pid = s.sivoPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const std::string tty = shellQuote(s.paneTty());
  testing_support::runShell("stty sane < " + tty + "; printf '\\033[2J\\033[Hscribbled over' > " + tty);
  ASSERT_TRUE(s.waitForLine(0, "scribbled over")) << s.lastScreen();
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_TRUE(s.waitForScreen(want)) << s.lastScreen();
  s.type("x");
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorx", 38))) << s.lastScreen();
  quitWithCtrlC(s);
}

// SIGTERM, SIGHUP and SIGINT from outside: the terminal is given back (the
// shell's screen, its modes), then sivo ends as that signal ends a program.
TEST_F(Tmux, EndSignalsFromOutsideRestoreTheTerminal) {
  struct Case {
    int sig;
    const char* status;
  };
  const Case cases[] = {{SIGTERM, "exit status 143"}, {SIGHUP, "exit status 129"}, {SIGINT, "exit status 130"}};
  for (const Case& c : cases) {
    TmuxSession s({.width = 40, .height = 8, .document = kDoc});
    ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
    const int pid = s.sivoPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testing_support::requestEnd(pid, c.sig));
    // The shell may name the signal ("Terminated") before the status.
    EXPECT_TRUE(s.waitFor([&](const Lines& l) {
      return l.size() >= 3 && TmuxSession::trimRight(l[0]) == "before-marker" &&
             (TmuxSession::trimRight(l[1]) == c.status || TmuxSession::trimRight(l[2]) == c.status);
    })) << strsignal(c.sig)
        << "\n"
        << s.lastScreen();
    EXPECT_TRUE(s.waitForModesSaved()) << strsignal(c.sig);
    EXPECT_EQ(s.modes("before"), s.modes("after")) << strsignal(c.sig);
  }
}

}  // namespace
