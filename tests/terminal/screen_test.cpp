#include "terminal/screen.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "base/format_message.hpp"
#include "base/thread.hpp"
#include "support/child_process.hpp"
#include "support/env_of.hpp"

namespace terminal {
namespace {

using testing_support::envOf;

// Screen sees just the variables a test lists, plus PATH. PATH is taken from the real environment
// unless the test sets it, so that infocmp can still be found for terminal types that need it.
ScreenOptions optionsFor(std::map<std::string, std::string> vars) {
  if (vars.find("PATH") == vars.end()) {
    const char* path = std::getenv("PATH");
    vars["PATH"] = path ? path : "";
  }
  ScreenOptions o;
  o.env = envOf(std::move(vars));
  return o;
}

// Turns an event into short text that can cross the pipe. A character prints as itself and another
// key as its code, with the modifier bits after a plus sign: "x+2" or "key3+4". The cast keeps one
// byte, so this suits ASCII characters only.
std::string describe(const TermEvent& e) {
  if (const auto* k = std::get_if<KeyEvent>(&e)) {
    std::string s = "key" + std::to_string(k->code);
    if (k->code == kKeyCharacter) s = std::string(1, static_cast<char>(k->character));
    if (k->modifiers != 0) s += "+" + std::to_string(k->modifiers);
    return s;
  }
  if (const auto* r = std::get_if<ResizeEvent>(&e)) {
    return "resize " + std::to_string(r->width) + "x" + std::to_string(r->height);
  }
  if (const auto* err = std::get_if<ErrorEvent>(&e)) return "error " + err->message;
  return "paste";
}

// Returns the bytes of the whole termios structure, so that two snapshots can be compared with ==
// and a change in any field shows.
std::string modesOf(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "tcgetattr failed";
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

// What a child process on a pseudo-terminal reported, and what the
// terminal received.
struct PtyRun {
  std::string report;  // written by the child
  std::string output;  // everything the child sent to the terminal
  int status = -1;
  // The terminal's modes before the child ran and after it ended (read on
  // the master side, which shares them).
  std::string modesBefore;
  std::string modesAfter;
};

// What the child of runOnPty may use: its terminal, and a way to tell the
// parent something at once (for waitForSaid).
struct PtyChild {
  int slave;
  std::function<void(std::string_view)> say;
};

// What the parent side of runOnPty may use while the child runs.
struct PtyParent {
  int& master;  // set it to -1 after closing it
  pid_t pid;
  const PtyRun& run;
  const std::string& said;  // what the child has said so far
  // Reads the terminal until its output contains `text` (after `from`);
  // false after a long time.
  std::function<bool(std::string_view text, size_t from)> waitForOutput;
  // Waits, without reading the terminal, until the child has said `text`.
  std::function<bool(std::string_view text)> waitForSaid;
  // Waits, without reading it, until the terminal holds at least `bytes`
  // bytes that nobody has read yet.
  std::function<bool(int bytes)> waitForUnread;

  bool waitFor(std::string_view text) const { return waitForOutput(text, 0); }
};

// Runs `child` in a forked process whose standard input and output are
// /dev/null. With `controlling`, a new pseudo-terminal is its controlling
// terminal, so that "/dev/tty" opens it. `parent` runs meanwhile; after it
// the terminal is read until the child is gone.
PtyRun runOnPty(bool controlling, std::function<std::string(const PtyChild&)> child,
                std::function<void(const PtyParent&)> parent) {
  PtyRun run;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 10;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    run.report = "openpty failed";
    return run;
  }
  run.modesBefore = modesOf(master);
  int reportPipe[2];
  int sayPipe[2];
  if (pipe(reportPipe) != 0 || pipe(sayPipe) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(reportPipe[0]);
    close(sayPipe[0]);
    setsid();
    if (controlling) ioctl(slave, TIOCSCTTY, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    PtyChild c{slave, [fd = sayPipe[1]](std::string_view text) {
                 ssize_t w = write(fd, text.data(), text.size());
                 (void)w;
               }};
    std::string report = child(c);
    ssize_t w = write(reportPipe[1], report.data(), report.size());
    (void)w;
    _exit(0);
  }
  close(slave);
  close(reportPipe[1]);
  close(sayPipe[1]);
  auto readSome = [&](int timeoutMs) {
    if (master < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return false;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    run.output.append(buf, static_cast<size_t>(n));
    return true;
  };
  auto waitForOutput = [&](std::string_view text, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run.output.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readSome(100);
    }
    return true;
  };
  std::string said;
  auto waitForSaid = [&](std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (said.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{sayPipe[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = read(sayPipe[0], buf, sizeof buf);
      if (n <= 0) return false;
      said.append(buf, static_cast<size_t>(n));
    }
    return true;
  };
  auto waitForUnread = [&](int bytes) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int unread = 0;
    while (ioctl(master, FIONREAD, &unread) == 0 && unread < bytes) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return unread >= bytes;
  };
  if (parent) parent(PtyParent{master, pid, run, said, waitForOutput, waitForSaid, waitForUnread});
  // Drain the terminal until the child is gone, so that it never blocks.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &run.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &run.status, 0);
      run.report += "child timed out";
      break;
    }
    readSome(20);
  }
  while (readSome(0)) {
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(reportPipe[0], buf, sizeof buf)) > 0) run.report.append(buf, static_cast<size_t>(n));
  close(reportPipe[0]);
  close(sayPipe[0]);
  if (master >= 0) {
    run.modesAfter = modesOf(master);
    close(master);
  }
  return run;
}

// What xterm-256color's description sends when the screen starts and ends.
const std::string kXtermStart =
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?2004l\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[?25l\x1b[H\x1b[2J";
const std::string kXtermEnd =
    "\x1b[?12l\x1b[?25h\x1b[39;49m\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[?1049l\x1b[23;0;0t\x1b[?1l\x1b>"
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?2004l";

TEST(Screen, StartDrawEndRestoresTheTerminal) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild& c) -> std::string {
        const int slave = c.slave;
        std::string before = modesOf(slave);
        auto screen = Screen::start(optionsFor({{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}));
        if (!screen) return "start failed: " + screen.error().message;
        termios raw{};
        tcgetattr(slave, &raw);
        std::string report;
        if (raw.c_lflag & (ICANON | ECHO | ISIG)) report += "not raw; ";
        Point size = screen.value()->size();
        if (size != Point{40, 10})
          report += "size " + std::to_string(size.x) + "x" + std::to_string(size.y) + "; ";
        auto drawn = screen.value()->draw([](CellGrid& g) {
          printText(g, 0, 0, g.width(), "hello", Style{}, false);
          g.setCursor(2, 0);
        });
        if (!drawn) report += "draw failed; ";
        // The single-step forms: a wide character takes two cells.
        screen.value()->setCell(5, 1, "\xe4\xb8\xad", Style{});
        screen.value()->hideCursor();
        if (!screen.value()->show()) report += "show failed; ";
        screen.value()->end();
        screen.value()->end();  // idempotent
        if (screen.value()->waitEvent().has_value()) report += "event after end; ";
        if (modesOf(slave) != before) report += "modes not restored; ";
        return report;
      },
      nullptr);
  EXPECT_EQ(run.report, "");
  // The start sequence, the frame, then the end sequence.
  const std::string& start = kXtermStart;
  const std::string& end = kXtermEnd;
  EXPECT_EQ(run.output.find(start), 0u) << base::quoted(run.output);
  size_t frame = run.output.find("\x1b[?25l\x1b[1;1H\x1b(B\x1b[mhello");
  EXPECT_NE(frame, std::string::npos) << base::quoted(run.output);
  size_t cursor = run.output.find("\x1b[1;3H\x1b[?12l\x1b[?25h", frame);
  EXPECT_NE(cursor, std::string::npos);
  EXPECT_NE(run.output.find("\x1b[?25l\x1b[2;6H\x1b(B\x1b[m\xe4\xb8\xad", cursor), std::string::npos)
      << base::quoted(run.output);
  ASSERT_GE(run.output.size(), end.size());
  EXPECT_EQ(base::quoted(run.output.substr(run.output.size() - end.size())), base::quoted(end));
}

// Under the C locale the terminal is US-ASCII: frame lines go through the
// line-drawing set and other characters become "?".
TEST(Screen, AsciiLocaleDrawsThroughTheLineDrawingSet) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild&) -> std::string {
        auto screen = Screen::start(optionsFor({{"TERM", "xterm-256color"}, {"LANG", "C"}}));
        if (!screen) return "start failed: " + screen.error().message;
        auto drawn = screen.value()->draw([](CellGrid& g) {
          printText(g, 0, 0, g.width(), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xc3\xa9!", Style{}, false);
        });
        return drawn ? "" : drawn.error().message;
      },
      nullptr);
  EXPECT_EQ(run.report, "");
  EXPECT_NE(run.output.find("\x1b[1;1H\x1b(B\x1b[m\x1b(0lqk\x1b(B?!"), std::string::npos)
      << base::quoted(run.output);
}

TEST(Screen, KeysAndResizeArriveAsEvents) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild&) -> std::string {
        auto screen = Screen::start(optionsFor({{"TERM", "xterm-256color"}}));
        if (!screen) return "start failed: " + screen.error().message;
        std::string report;
        for (int i = 0; i < 8; ++i) {
          auto e = screen.value()->waitEvent();
          if (!e) return report + "no event";
          report += describe(*e) + " ";
        }
        Point size = screen.value()->size();
        report += std::to_string(size.x) + "x" + std::to_string(size.y);
        return report;
      },
      [](const PtyParent& p) {
        const int master = p.master;
        ASSERT_TRUE(p.waitFor("\x1b[H\x1b[2J"));  // started
        // Ctrl-C, Ctrl-Z and Ctrl-\ are keys: no signal is raised.
        std::string keys = "a\x1b[A\x03\x1a\x1c\x1bx";
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(write(master, "\x1b", 1), 1);  // a lone Escape, after the wait
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        winsize ws{};
        ws.ws_col = 100;
        ws.ws_row = 30;
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
      });
  EXPECT_EQ(run.report, "a key257 key3+4 key26+4 key28+4 x+2 key27 resize 100x30 100x30");
  EXPECT_TRUE(WIFEXITED(run.status));
}

// The two sides of the hang-up tests. The child starts vt100's screen and
// survives the hang-up, which would end the session leader; the parent,
// once the screen has started, closes the master, which hangs the terminal
// up: reads and writes on it fail.
base::Result<std::unique_ptr<Screen>> startForHangUp() {
  signal(SIGHUP, SIG_IGN);
  return Screen::start(optionsFor({{"TERM", "vt100"}}));
}

void hangUpOnceStarted(const PtyParent& p) {
  ASSERT_TRUE(p.waitFor("\x1b[H\x1b[J"));  // vt100's clear
  close(p.master);
  p.master = -1;
}

TEST(Screen, ReadErrorBecomesAnErrorEvent) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild&) -> std::string {
        auto screen = startForHangUp();
        if (!screen) return "start failed: " + screen.error().message;
        auto e = screen.value()->waitEvent();
        if (!e) return "no event";
        std::string report = describe(*e);
        screen.value()->end();
        return report;
      },
      hangUpOnceStarted);
  EXPECT_EQ(run.report, "error end of file");  // a hung-up terminal reads as end of file
}

TEST(Screen, EndMakesAWaitingCallReturn) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild&) -> std::string {
        auto screen = Screen::start(optionsFor({{"TERM", "xterm"}}));
        if (!screen) return "start failed: " + screen.error().message;
        Screen* s = screen.value().get();
        std::string report = "waiting";
        std::thread waiter([&] { report = s->waitEvent().has_value() ? "event" : "nothing"; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s->end();
        waiter.join();
        return report;
      },
      nullptr);
  EXPECT_EQ(run.report, "nothing");
}

TEST(Screen, StartFailuresLeaveTheTerminalUntouched) {
  struct Case {
    const char* what;
    bool controlling;
    std::map<std::string, std::string> env;
    std::string devicePath;
    std::string want;
  };
  const Case cases[] = {
      {"no controlling terminal",
       false,
       {{"TERM", "xterm"}},
       "/dev/tty",
       "open /dev/tty: no such device or address"},
      {"unknown terminal type",
       true,
       {{"TERM", "no-such-terminal-type"}},
       "/dev/tty",
       "infocmp -1 -x \"no-such-terminal-type\": exit status 1"},
      {"unsupported character set",
       true,
       {{"TERM", "xterm"}, {"LANG", "de_DE.ISO-8859-1"}},
       "/dev/tty",
       "character set not supported"},
      {"not a terminal", true, {{"TERM", "xterm"}}, "/dev/null", "not a terminal"},
  };
  for (const Case& c : cases) {
    PtyRun run = runOnPty(
        c.controlling,
        [&](const PtyChild& child) -> std::string {
          std::string before = modesOf(child.slave);
          ScreenOptions o = optionsFor(c.env);
          o.devicePath = c.devicePath;
          auto screen = Screen::start(o);
          if (screen) return "started";
          std::string report = screen.error().message;
          if (modesOf(child.slave) != before) report += "; modes changed";
          return report;
        },
        nullptr);
    EXPECT_EQ(run.report, c.want) << c.what;
    EXPECT_EQ(run.output, "") << c.what;
  }
}

// The child of the signal tests: starts a screen, shows "hello", says
// "shown PID;" and takes events until the key "q" (reported as "q") or the
// end of the events.
std::string showHelloUntilQ(const PtyChild& c) {
  auto screen = Screen::start(optionsFor({{"TERM", "xterm-256color"}}));
  if (!screen) return "start failed: " + screen.error().message;
  auto drawn = screen.value()->draw([](CellGrid& g) { printText(g, 0, 0, g.width(), "hello", Style{}, false); });
  if (!drawn) return "draw failed: " + drawn.error().message;
  c.say("shown " + std::to_string(getpid()) + ";");
  std::string report = "events ended";
  while (auto e = screen.value()->waitEvent()) {
    const auto* k = std::get_if<KeyEvent>(&*e);
    if (k != nullptr && k->code == kKeyCharacter && k->character == 'q') {
      report = "q";
      break;
    }
  }
  screen.value()->end();
  return report;
}

// The process id in what showHelloUntilQ said.
pid_t shownPid(const std::string& said) {
  size_t at = said.find("shown ");
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(said.c_str() + at + 6));
}

std::string lastBytes(const std::string& text, size_t n) {
  return text.substr(text.size() < n ? 0 : text.size() - n);
}

// A request to end from outside gives the terminal back (the end sequence,
// the modes as found), then ends the process with that signal.
TEST(Screen, EndSignalsGiveTheTerminalBackThenEndTheProcess) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    PtyRun run = runOnPty(
        true,
        [sig](const PtyChild& c) -> std::string {
          signal(sig, SIG_DFL);
          rlimit noCore{};
          setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT leaves no core file
          return showHelloUntilQ(c);
        },
        [sig](const PtyParent& p) {
          ASSERT_TRUE(p.waitFor("hello"));
          ASSERT_TRUE(testing_support::requestEnd(p.pid, sig));
        });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << strsignal(sig) << ": " << run.report;
    EXPECT_EQ(WTERMSIG(run.status), sig) << strsignal(sig);
    EXPECT_EQ(base::quoted(lastBytes(run.output, kXtermEnd.size())), base::quoted(kXtermEnd)) << strsignal(sig);
    EXPECT_EQ(run.modesAfter, run.modesBefore) << strsignal(sig);
  }
}

// A process stopped by SIGSTOP (which cannot be caught) may find its
// terminal changed when it is continued: it sets raw mode again and sends
// the whole screen.
TEST(Screen, ContinuedAfterAStopTheScreenTakesTheTerminalAgain) {
  PtyRun run = runOnPty(true, showHelloUntilQ, [](const PtyParent& p) {
    ASSERT_TRUE(p.waitFor("hello"));
    const std::string rawModes = modesOf(p.master);
    ASSERT_EQ(kill(p.pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(p.pid, &status, WUNTRACED), p.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Meanwhile another program had the terminal in its own modes.
    termios cooked{};
    std::memcpy(&cooked, p.run.modesBefore.data(), sizeof cooked);
    ASSERT_EQ(tcsetattr(p.master, TCSANOW, &cooked), 0);
    const size_t mark = p.run.output.size();
    ASSERT_EQ(kill(p.pid, SIGCONT), 0);
    ASSERT_TRUE(p.waitForOutput(kXtermStart, mark)) << base::quoted(p.run.output.substr(mark));
    ASSERT_TRUE(p.waitForOutput("hello", p.run.output.find(kXtermStart, mark)));
    EXPECT_EQ(modesOf(p.master), rawModes);
    ASSERT_EQ(write(p.master, "q", 1), 1);  // and keys still arrive
  });
  EXPECT_EQ(run.report, "q");
  EXPECT_EQ(run.modesAfter, run.modesBefore);
}

// The child of runOnPty leads a session of its own, so no job-control shell
// could continue it and the system drops its stop: the screen gives the
// terminal back for the stop and then takes it again at once.
TEST(Screen, StopThatTheSystemDropsGivesTheTerminalBackAndTakesItAgain) {
  PtyRun run = runOnPty(true, showHelloUntilQ, [](const PtyParent& p) {
    ASSERT_TRUE(p.waitFor("hello"));
    const std::string rawModes = modesOf(p.master);
    const size_t mark = p.run.output.size();
    ASSERT_EQ(kill(p.pid, SIGTSTP), 0);
    ASSERT_TRUE(p.waitForOutput(kXtermEnd, mark)) << base::quoted(p.run.output.substr(mark));
    const size_t back = p.run.output.find(kXtermEnd, mark);
    ASSERT_TRUE(p.waitForOutput(kXtermStart, back));
    ASSERT_TRUE(p.waitForOutput("hello", p.run.output.find(kXtermStart, back)));
    EXPECT_EQ(modesOf(p.master), rawModes);
    ASSERT_EQ(write(p.master, "q", 1), 1);
  });
  EXPECT_EQ(run.report, "q");
  EXPECT_EQ(run.modesAfter, run.modesBefore);
}

// Under a job-control shell: SIGTSTP gives the terminal back and stops the
// job; bg continues it in the background, where it leaves the terminal to
// the shell and stops again (a shell's fg only continues a stopped job); fg
// continues it in the foreground, where it takes the terminal again and
// sends the whole screen.
TEST(Screen, JobControlStopBackgroundAndForeground) {
  PtyRun run = runOnPty(
      true,
      // The child plays the shell; the screen runs in a job of its own.
      [](const PtyChild& c) -> std::string {
        signal(SIGTTOU, SIG_IGN);  // as a shell does, to hand the terminal around
        const std::string before = modesOf(c.slave);
        pid_t job = fork();
        if (job == 0) {
          setpgid(0, 0);
          while (tcgetpgrp(c.slave) != getpgrp()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          signal(SIGTTOU, SIG_DFL);
          _exit(showHelloUntilQ(c) == "q" ? 0 : 1);
        }
        setpgid(job, job);
        tcsetpgrp(c.slave, job);
        std::string report;
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTSTP) {
          return "the job did not stop for SIGTSTP";
        }
        report += modesOf(c.slave) == before ? "stopped, modes given back; " : "stopped in raw mode; ";
        tcsetpgrp(c.slave, getpgrp());
        kill(job, SIGCONT);  // bg
        c.say("bg;");
        if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTTOU) {
          return report + "the job did not stop again in the background";
        }
        report += modesOf(c.slave) == before ? "bg leaves the modes; " : "bg changed the modes; ";
        tcsetpgrp(c.slave, job);
        kill(job, SIGCONT);  // fg
        c.say("fg;");
        waitpid(job, &status, 0);
        report += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "job ended" : "job failed";
        return report;
      },
      [](const PtyParent& p) {
        ASSERT_TRUE(p.waitForSaid("shown"));
        const pid_t job = shownPid(p.said);
        ASSERT_GT(job, 0);
        ASSERT_TRUE(p.waitFor("hello"));
        const size_t mark = p.run.output.size();
        ASSERT_EQ(kill(job, SIGTSTP), 0);
        ASSERT_TRUE(p.waitForOutput(kXtermEnd, mark));
        const size_t back = p.run.output.find(kXtermEnd, mark);
        ASSERT_TRUE(p.waitForSaid("fg;"));
        ASSERT_TRUE(p.waitForOutput(kXtermStart, back));
        ASSERT_TRUE(p.waitForOutput("hello", p.run.output.find(kXtermStart, back)));
        ASSERT_EQ(write(p.master, "q", 1), 1);
      });
  EXPECT_EQ(run.report, "stopped, modes given back; bg leaves the modes; job ended");
  EXPECT_EQ(run.modesAfter, run.modesBefore);
}

size_t threadCount() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Whichever of the screen's threads cannot start, the start fails with that
// error and leaves nothing behind: no thread, no output, the modes and the
// signal dispositions as they were. A later start works.
TEST(Screen, ThreadStartFailuresUndoTheStart) {
  const std::string refused = "cannot start a thread: resource temporarily unavailable";
  for (int failing = 0; failing < 4; ++failing) {
    PtyRun run = runOnPty(
        true,
        [&](const PtyChild& c) -> std::string {
          const std::string before = modesOf(c.slave);
          // A first thread, so that a sanitizer's own helper thread is
          // already counted.
          if (auto t = base::startThread([] {})) t.value().join();
          const size_t threads = threadCount();
          struct sigaction termBefore {};
          sigaction(SIGTERM, nullptr, &termBefore);
          ScreenOptions o = optionsFor({{"TERM", "xterm-256color"}});
          int started = 0;
          o.startThread = [&](std::function<void()> body) -> base::Result<std::thread> {
            if (started++ == failing) return base::Error{refused};
            return base::startThread(std::move(body));
          };
          auto screen = Screen::start(o);
          if (screen) return "started";
          std::string report = screen.error().message;
          if (modesOf(c.slave) != before) report += "; modes changed";
          if (threadCount() != threads) report += "; threads left";
          struct sigaction termAfter {};
          sigaction(SIGTERM, nullptr, &termAfter);
          if (termAfter.sa_handler != termBefore.sa_handler) report += "; SIGTERM still caught";
          auto again = Screen::start(optionsFor({{"TERM", "xterm-256color"}}));
          if (!again) report += "; a second start failed: " + again.error().message;
          return report;
        },
        nullptr);
    EXPECT_EQ(run.report, refused) << "thread " << failing;
    // Only the second start wrote anything.
    EXPECT_EQ(base::quoted(run.output), base::quoted(kXtermStart + kXtermEnd)) << "thread " << failing;
  }
}

// A request to end that comes while a start is failing is not lost: once
// the start is undone, the process ends with it.
TEST(Screen, EndSignalDuringAFailedStartStillEndsTheProcess) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild&) -> std::string {
        signal(SIGTERM, SIG_DFL);
        ScreenOptions o = optionsFor({{"TERM", "xterm-256color"}});
        o.startThread = [](std::function<void()>) -> base::Result<std::thread> {
          raise(SIGTERM);
          return base::Error{"cannot start a thread: resource temporarily unavailable"};
        };
        auto screen = Screen::start(o);
        return screen ? "started" : "survived: " + screen.error().message;
      },
      nullptr);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) << run.report;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.modesAfter, run.modesBefore);
}

// A terminal that does not take a frame (nobody reads it) holds up neither
// the keys nor draw: keys are still decoded and queued, and the frames drawn
// meanwhile wait in the grid and go out as one, the newest.
TEST(Screen, KeysAreDecodedWhileAFrameWriteIsBlocked) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild& c) -> std::string {
        winsize ws{};
        ws.ws_col = 300;
        ws.ws_row = 100;
        ioctl(c.slave, TIOCSWINSZ, &ws);
        auto screen = Screen::start(optionsFor({{"TERM", "xterm-256color"}}));
        if (!screen) return "start failed: " + screen.error().message;
        // Every cell in colours of its own: far more than a terminal buffers.
        auto drawn = screen.value()->draw([](CellGrid& g) {
          for (int y = 0; y < g.height(); ++y) {
            for (int x = 0; x < g.width(); ++x) {
              Style style{Color::palette(static_cast<uint8_t>(x + y)),
                          Color::palette(static_cast<uint8_t>(7 * x + y))};
              g.setCell(x, y, "x", style, 1);
            }
          }
        });
        if (!drawn) return "draw failed";
        c.say("drawn;");
        std::string keys;
        while (keys.size() < 3) {
          auto e = screen.value()->waitEvent();
          if (!e) return "events ended";
          if (const auto* k = std::get_if<KeyEvent>(&*e); k && k->code == kKeyCharacter) {
            keys += static_cast<char>(k->character);
          }
        }
        for (int i = 1; i <= 50; ++i) {
          auto d = screen.value()->draw([i](CellGrid& g) {
            printText(g, 0, 0, g.width(), "frame " + std::to_string(i) + ";", Style{}, false);
          });
          if (!d) return "draw " + std::to_string(i) + " failed";
        }
        c.say("keys " + keys + ";");
        screen.value()->end();
        return "ended";
      },
      [](const PtyParent& p) {
        ASSERT_TRUE(p.waitFor(kXtermStart));
        ASSERT_TRUE(p.waitForSaid("drawn;"));
        // From here the terminal is not read until this function returns.
        // The keys go once the frame is on its way (what a frame write holds
        // up is the point; a writer not yet woken would take the frames
        // drawn by then along with it).
        ASSERT_TRUE(p.waitForUnread(2048));
        ASSERT_EQ(write(p.master, "abc", 3), 3);
        EXPECT_TRUE(p.waitForSaid("keys abc;"));
        EXPECT_EQ(p.run.output.find("frame 50;"), std::string::npos);
      });
  EXPECT_EQ(run.report, "ended");
  EXPECT_NE(run.output.find("frame 50;"), std::string::npos);
  EXPECT_EQ(run.output.find("frame 2;"), std::string::npos);
  EXPECT_EQ(base::quoted(lastBytes(run.output, kXtermEnd.size())), base::quoted(kXtermEnd));
}

// A paint that takes its time holds up no key: keys are decoded and queued
// while it runs, and the frame it painted goes out after it.
TEST(Screen, KeysAreDecodedWhileAPaintIsUnderWay) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild& c) -> std::string {
        auto screen = Screen::start(optionsFor({{"TERM", "xterm-256color"}}));
        if (!screen) return "start failed: " + screen.error().message;
        Screen& sc = *screen.value();
        std::atomic<bool> keyCame{false};
        std::thread taker([&] {
          while (auto e = sc.waitEvent()) {
            const auto* k = std::get_if<KeyEvent>(&*e);
            if (k != nullptr && k->code == kKeyCharacter && k->character == 'k') keyCame = true;
          }
        });
        bool duringPaint = false;
        auto drawn = sc.draw([&](CellGrid& g) {
          c.say("painting;");
          // Waits for the key, ten seconds at the most.
          for (int i = 0; i < 1000 && !keyCame; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          duringPaint = keyCame;
          printText(g, 0, 0, g.width(), "painted", Style{}, false);
        });
        sc.end();
        taker.join();
        if (!drawn) return "draw failed";
        return duringPaint ? "key during the paint" : "no key during the paint";
      },
      [](const PtyParent& p) {
        ASSERT_TRUE(p.waitForSaid("painting;"));
        ASSERT_EQ(write(p.master, "k", 1), 1);
      });
  EXPECT_EQ(run.report, "key during the paint");
  EXPECT_NE(run.output.find("painted"), std::string::npos);
  EXPECT_EQ(run.modesAfter, run.modesBefore);
}

// A frame that cannot be written (the terminal hung up) is reported as an
// error event, and the next draw fails with the same error.
TEST(Screen, FailedFrameWriteIsReportedAsAnEventAndByTheNextDraw) {
  PtyRun run = runOnPty(
      true,
      [](const PtyChild&) -> std::string {
        auto screen = startForHangUp();
        if (!screen) return "start failed: " + screen.error().message;
        auto e = screen.value()->waitEvent();  // the read error
        std::string report = e ? describe(*e) + "; " : "no event; ";
        auto hello = [](CellGrid& g) { printText(g, 0, 0, g.width(), "hello", Style{}, false); };
        if (!screen.value()->draw(hello)) report += "first draw failed; ";
        e = screen.value()->waitEvent();
        report += e ? describe(*e) + "; " : "no event; ";
        auto again = screen.value()->draw(hello);
        report += again ? "draw succeeded" : "draw: " + again.error().message;
        screen.value()->end();
        return report;
      },
      hangUpOnceStarted);
  EXPECT_EQ(run.report, "error end of file; error input/output error; draw: input/output error");
}

}  // namespace
}  // namespace terminal
