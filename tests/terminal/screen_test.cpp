#include "terminal/screen.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "base/format_message.hpp"

namespace terminal {
namespace {

base::EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

ScreenOptions optionsFor(std::map<std::string, std::string> vars) {
  if (vars.find("PATH") == vars.end()) {
    const char* path = std::getenv("PATH");
    vars["PATH"] = path ? path : "";
  }
  ScreenOptions o;
  o.env = envOf(std::move(vars));
  return o;
}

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

// What a child process on a pseudo-terminal reported, and what the
// terminal received.
struct PtyRun {
  std::string report;  // written by the child
  std::string output;  // everything the child sent to the terminal
  int status = -1;
};

// Runs `child` in a forked process whose standard input and output are
// /dev/null. With `controlling`, a new pseudo-terminal is its controlling
// terminal, so that "/dev/tty" opens it. `parent` runs meanwhile with the
// master side and a function that waits until the output contains a text.
PtyRun runOnPty(bool controlling, std::function<std::string(int slave)> child,
                std::function<void(int& master, const std::function<bool(std::string_view)>& waitFor)> parent) {
  PtyRun run;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 10;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    run.report = "openpty failed";
    return run;
  }
  int reportPipe[2];
  if (pipe(reportPipe) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(reportPipe[0]);
    setsid();
    if (controlling) ioctl(slave, TIOCSCTTY, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::string report = child(slave);
    ssize_t w = write(reportPipe[1], report.data(), report.size());
    (void)w;
    _exit(0);
  }
  close(slave);
  close(reportPipe[1]);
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
  auto waitFor = [&](std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run.output.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readSome(100);
    }
    return true;
  };
  if (parent) parent(master, waitFor);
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
  if (master >= 0) close(master);
  return run;
}

std::string modesOf(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "tcgetattr failed";
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

TEST(Screen, StartDrawEndRestoresTheTerminal) {
  PtyRun run = runOnPty(
      true,
      [](int slave) -> std::string {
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
  const std::string start =
      "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?2004l\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[?25l\x1b[H\x1b[2J";
  const std::string end =
      "\x1b[?12l\x1b[?25h\x1b[39;49m\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[?1049l\x1b[23;0;0t\x1b[?1l\x1b>"
      "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?2004l";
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
      [](int) -> std::string {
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
      [](int) -> std::string {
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
      [](int& master, const std::function<bool(std::string_view)>& waitFor) {
        ASSERT_TRUE(waitFor("\x1b[H\x1b[2J"));  // started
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

TEST(Screen, ReadErrorBecomesAnErrorEvent) {
  PtyRun run = runOnPty(
      true,
      [](int) -> std::string {
        signal(SIGHUP, SIG_IGN);  // the hang-up would end the session leader
        auto screen = Screen::start(optionsFor({{"TERM", "vt100"}}));
        if (!screen) return "start failed: " + screen.error().message;
        auto e = screen.value()->waitEvent();
        if (!e) return "no event";
        std::string report = describe(*e);
        screen.value()->end();
        return report;
      },
      [](int& master, const std::function<bool(std::string_view)>& waitFor) {
        ASSERT_TRUE(waitFor("\x1b[H\x1b[J"));  // vt100's clear
        // Closing the master hangs the terminal up: reads on it fail.
        close(master);
        master = -1;
      });
  EXPECT_EQ(run.report, "error end of file");  // a hung-up terminal reads as end of file
}

TEST(Screen, EndMakesAWaitingCallReturn) {
  PtyRun run = runOnPty(
      true,
      [](int) -> std::string {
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
        [&](int slave) -> std::string {
          std::string before = modesOf(slave);
          ScreenOptions o = optionsFor(c.env);
          o.devicePath = c.devicePath;
          auto screen = Screen::start(o);
          if (screen) return "started";
          std::string report = screen.error().message;
          if (modesOf(slave) != before) report += "; modes changed";
          return report;
        },
        nullptr);
    EXPECT_EQ(run.report, c.want) << c.what;
    EXPECT_EQ(run.output, "") << c.what;
  }
}

}  // namespace
}  // namespace terminal
