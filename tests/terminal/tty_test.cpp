#include "terminal/tty.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    EXPECT_EQ(windowSize(slave, envOf(c.env)), c.want) << c.cols << "x" << c.rows;
  }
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
    RawMode moved = std::move(raw).value();
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(std::memcmp(&after, &saved.value(), sizeof after), 0);
  close(master);
  close(slave);
}

TEST(Tty, OpenFailures) {
  auto missing = openDevice("/nonexistent/tty");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "open /nonexistent/tty: no such file or directory");
  auto notTty = openDevice("/dev/null");
  ASSERT_TRUE(notTty.has_value());
  auto modes = readModes(notTty.value().get());
  ASSERT_FALSE(modes.has_value());
  EXPECT_EQ(modes.error().message, "failed to get state: inappropriate ioctl for device");
}

}  // namespace
}  // namespace terminal
