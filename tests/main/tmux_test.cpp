// End-to-end runs of the built binary in a real terminal: tmux runs sivo in
// a detached session of a given size, keys are typed with send-keys and the
// screen is read with capture-pane. Each test has its own tmux server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/sanitizers.hpp"
#include "support/tmux_session.hpp"

namespace {

using testing_support::boxed;
using testing_support::Lines;
using testing_support::numberedLines;
using testing_support::repeat;
using testing_support::shellQuote;
using testing_support::shellShows;
using testing_support::Tmux;
using testing_support::TmuxSession;

const std::string kDoc = "<p class=a>one</p>\n<div>two</div>\n";

TEST_F(Tmux, StartScreen) {
  TmuxSession s({.width = 80, .height = 24, .document = kDoc});
  Lines want;
  want.push_back("┌" + repeat("─", 78) + "┐");
  want.push_back(boxed("Enter a CSS Selector", 78));
  want.push_back("├" + repeat("─", 78) + "┤");
  want.push_back(boxed("<p class=a>one</p>", 78));
  want.push_back(boxed("<div>two</div>", 78));
  for (int i = 5; i < 23; ++i) want.push_back(boxed("", 78));
  want.push_back("└" + repeat("─", 78) + "┘");
  ASSERT_TRUE(s.waitForScreen(want)) << s.lastScreen();
  EXPECT_TRUE(s.waitForCursor("21,1")) << s.cursor();
  // Colours: frame white on black, label yellow on black, field white on blue.
  Lines colours = s.screen(true);
  ASSERT_GE(colours.size(), 2u);
  EXPECT_NE(colours[0].find("\x1b[97m\x1b[40m"), std::string::npos) << colours[0];
  EXPECT_NE(colours[1].find("\x1b[93mEnter a CSS Selector\x1b[97m\x1b[104m"), std::string::npos) << colours[1];
}

TEST_F(Tmux, TypingNoMatchAndDeletingBack) {
  TmuxSession s({.width = 40, .height = 8, .document = kDoc});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  s.type("zzz");
  EXPECT_TRUE(s.waitForLine(3, boxed("No nodes found for zzz", 38))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorzzz", 38))) << s.lastScreen();
  EXPECT_TRUE(s.waitForCursor("24,1")) << s.cursor();
  s.press("BSpace BSpace BSpace");
  EXPECT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(4, boxed("<div>two</div>", 38))) << s.lastScreen();
  EXPECT_TRUE(s.waitForCursor("21,1")) << s.cursor();
}

TEST_F(Tmux, TypingASelectorShowsMatches) {
  // Pipe mode tells whether the matcher is there yet (a source this long is
  // always literal text).
  std::string probe =
      testing_support::runShell("{ printf '<p>x</p>'; head -c 10000 /dev/zero | tr '\\0' ' '; } | " +
                                shellQuote(SIVO_BINARY_PATH) + " -q p");
  if (probe.find("<p>x</p>") == std::string::npos) GTEST_SKIP() << "needs the selector matcher";
  TmuxSession s({.width = 40, .height = 8, .document = kDoc});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  s.type("div");
  EXPECT_TRUE(s.waitForLine(3, boxed("<div>two</div>", 38))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(4, boxed("", 38))) << s.lastScreen();
}

TEST_F(Tmux, TabThenScrollingKeys) {
  TmuxSession s({.width = 30, .height = 8, .document = numberedLines(50)});
  ASSERT_TRUE(s.waitForLine(3, boxed("line 0", 28))) << s.lastScreen();
  s.press("Tab");
  s.press("j Down");
  EXPECT_TRUE(s.waitForLine(3, boxed("line 2", 28))) << s.lastScreen();
  s.press("NPage");
  EXPECT_TRUE(s.waitForLine(3, boxed("line 6", 28))) << s.lastScreen();
  s.press("k");
  EXPECT_TRUE(s.waitForLine(3, boxed("line 5", 28))) << s.lastScreen();
  s.press("G");
  EXPECT_TRUE(s.waitForLine(6, boxed("", 28))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(5, boxed("line 49", 28))) << s.lastScreen();
  s.press("g");
  EXPECT_TRUE(s.waitForLine(3, boxed("line 0", 28))) << s.lastScreen();
  // Typing in the pane does not reach the field; Tab goes back to it.
  s.type("x");
  s.press("Tab");
  s.type("q");
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorq", 28))) << s.lastScreen();
}

TEST_F(Tmux, EndOnALongResult) {
  std::string longLine = repeat("0123456789", 30);  // broken into rows of 28
  TmuxSession s({.width = 30, .height = 8, .document = numberedLines(200) + longLine});
  ASSERT_TRUE(s.waitForLine(3, boxed("line 0", 28))) << s.lastScreen();
  s.press("Tab End");
  EXPECT_TRUE(s.waitForLine(6, boxed(longLine.substr(280), 28))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(3, boxed(longLine.substr(196, 28), 28))) << s.lastScreen();
  s.press("Home");
  EXPECT_TRUE(s.waitForLine(3, boxed("line 0", 28))) << s.lastScreen();
}

TEST_F(Tmux, Resize) {
  TmuxSession s({.width = 40, .height = 8, .document = kDoc});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  s.tmux("resize-window -t main -x 30 -y 6");
  Lines want = {
      "┌" + repeat("─", 28) + "┐",     boxed("Enter a CSS Selector", 28), "├" + repeat("─", 28) + "┤",
      boxed("<p class=a>one</p>", 28), boxed("<div>two</div>", 28),       "└" + repeat("─", 28) + "┘",
  };
  EXPECT_TRUE(s.waitForScreen(want)) << s.lastScreen();
  s.tmux("resize-window -t main -x 50 -y 9");
  EXPECT_TRUE(s.waitForLine(2, "├" + repeat("─", 48) + "┤")) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(8, "└" + repeat("─", 48) + "┘")) << s.lastScreen();
}

TEST_F(Tmux, FourRowTerminal) {
  TmuxSession s({.width = 30, .height = 4, .document = kDoc});
  Lines want = {
      "┌" + repeat("─", 28) + "┐",
      boxed("Enter a CSS Selector", 28),
      "└" + repeat("─", 28) + "┘",
      "",
  };
  EXPECT_TRUE(s.waitForScreen(want)) << s.lastScreen();
  s.type("ab");
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorab", 28))) << s.lastScreen();
}

TEST_F(Tmux, AsciiLocaleDrawsBordersThroughTheLineDrawingSet) {
  TmuxSession s({.width = 30, .height = 6, .lang = "C", .document = "caf\u00e9 \u6f22\n"});
  // tmux shows line-drawing cells by their VT100 letters; characters the
  // US-ASCII set cannot hold become "?" (a wide one "?" and a blank).
  Lines want = {
      "l" + repeat("q", 28) + "k",      "x" + std::string("Enter a CSS Selector") + std::string(8, ' ') + "x",
      "t" + repeat("q", 28) + "u",      "x" + std::string("caf? ? ") + std::string(21, ' ') + "x",
      "x" + std::string(28, ' ') + "x", "m" + repeat("q", 28) + "j",
  };
  EXPECT_TRUE(s.waitForScreen(want)) << s.lastScreen();
}

TEST_F(Tmux, Vt100HasNoColours) {
  TmuxSession s({.width = 30, .height = 6, .term = "vt100", .document = kDoc});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 28))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(0, "┌" + repeat("─", 28) + "┐")) << s.lastScreen();
  for (const std::string& line : s.screen(true)) {
    EXPECT_EQ(line.find("\x1b[9"), std::string::npos) << line;
    EXPECT_EQ(line.find("\x1b[4"), std::string::npos) << line;
    EXPECT_EQ(line.find("\x1b[10"), std::string::npos) << line;
  }
  s.type("zz");
  EXPECT_TRUE(s.waitForLine(3, boxed("No nodes found for zz", 28))) << s.lastScreen();
}

TEST_F(Tmux, WideCharacters) {
  TmuxSession s({.width = 12, .height = 6, .document = "\u6f22\u5b57\u304b\u306a\u6f22\u5b57\n"});
  // Ten cells wide: five wide characters fit in a row, the sixth moves down.
  EXPECT_TRUE(s.waitForLine(3, "│\u6f22\u5b57\u304b\u306a\u6f22│")) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(4, "│\u5b57        │")) << s.lastScreen();
  s.type("\u6f22\u5b57");
  EXPECT_TRUE(s.waitForLine(3, "│No nodes f│")) << s.lastScreen();
}

TEST_F(Tmux, DocumentPipedInKeysFromTheTerminal) {
  TmuxSession s({.width = 40, .height = 8, .document = kDoc, .piped = true});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  s.type("zzz");
  EXPECT_TRUE(s.waitForLine(3, boxed("No nodes found for zzz", 38))) << s.lastScreen();
  s.press("C-c");
  EXPECT_TRUE(s.waitFor([](const Lines& l) {
    for (const std::string& line : l) {
      if (TmuxSession::trimRight(line) == "exit status 0") return true;
    }
    return false;
  })) << s.lastScreen();
}

TEST_F(Tmux, CtrlCRestoresTheTerminal) {
  TmuxSession s({.width = 40, .height = 8, .document = kDoc});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  s.type("ab");
  s.press("Tab");
  s.press("C-c");
  // The screen from before comes back, then the status line of the script.
  EXPECT_TRUE(s.waitFor([](const Lines& l) { return shellShows(l, {"exit status 0"}); })) << s.lastScreen();
  EXPECT_TRUE(s.waitForModesSaved());
  EXPECT_FALSE(s.modes("before").empty());
  EXPECT_EQ(s.modes("before"), s.modes("after"));
}

// Modified keys that a description lacks arrive as control sequences; none
// of their bytes may reach the field. A digit typed after each shows that the
// field takes keys again and holds nothing else.
TEST_F(Tmux, UnknownKeySequencesTypeNothing) {
  const std::vector<std::string> sequences = {
      "1b 5b 31 3b 35 43",     // Ctrl-Right
      "1b 5b 31 3b 32 43",     // Shift-Right
      "1b 5b 31 3b 33 41",     // Alt-Up
      "1b 5b 31 3b 35 42",     // Ctrl-Down
      "1b 5b 5a",              // Shift-Tab
      "1b 5b 33 3b 35 7e",     // Ctrl-Delete
      "1b 5b 31 35 3b 32 7e",  // Shift-F5
      "1b 4f 35 43",           // Ctrl-Right in the SS3 form
  };
  for (const char* term : {"xterm-256color", "screen", "linux", "vt100", "st-256color"}) {
    TmuxSession s({.width = 40, .height = 8, .term = term, .document = kDoc});
    ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << term << "\n" << s.lastScreen();
    s.type("ab");
    ASSERT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorab", 38))) << term << "\n" << s.lastScreen();
    std::string typed = "ab";
    for (size_t i = 0; i < sequences.size(); ++i) {
      s.sendBytes(sequences[i]);
      typed += std::to_string(i + 1);
      s.type(std::to_string(i + 1));
    }
    EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selector" + typed, 38))) << term << "\n" << s.lastScreen();
  }
}

// A character whose bytes come in separate reads, far apart, is still one
// character: the Escape wait does not cut it.
TEST_F(Tmux, SplitCharacterArrivingSlowly) {
  TmuxSession s({.width = 40, .height = 8, .document = kDoc});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << s.lastScreen();
  s.sendBytes("e4");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.sendBytes("b8");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.sendBytes("ad");
  s.type("x");
  // U+4E2D takes two cells.
  EXPECT_TRUE(s.waitForLine(1, "│Enter a CSS Selector\u4e2dx" + std::string(15, ' ') + "│")) << s.lastScreen();
}

// Memory running out in a query gives the terminal back first, then says
// so in one line, with status 1.
TEST_F(Tmux, OutOfMemoryRestoresTheTerminal) {
  if (testing_support::kShadowMemory) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  // Three million elements load within the limit; the answer to "a", an
  // entry for each of them, does not fit beside them. (A huge entry no
  // longer runs out of memory: the pane writes only the rows it shows.)
  std::string doc;
  for (int i = 0; i < 3000000; ++i) doc += "<a>";
  TmuxSession s({.width = 40, .height = 8, .document = doc, .addressSpaceKiB = 320 << 10});
  ASSERT_TRUE(s.waitForLine(4, boxed(doc.substr(38, 38), 38))) << s.lastScreen();
  s.type("a");
  EXPECT_TRUE(s.waitFor([](const Lines& l) {
    return shellShows(l, {"Failed to run query: out of memory", "exit status 1"});
  })) << s.lastScreen();
  EXPECT_TRUE(s.waitForModesSaved());
  EXPECT_EQ(s.modes("before"), s.modes("after"));
}

TEST_F(Tmux, StartFailuresEndWithStatus2) {
  struct Case {
    std::string term;
    std::string lang;
    std::string message;  // empty: any one line
  };
  const Case cases[] = {
      {"xterm-256color", "de_DE.ISO-8859-1", "character set not supported"},
      {"no-such-terminal-type", "C.UTF-8", ""},
  };
  for (const Case& c : cases) {
    TmuxSession s({.width = 60, .height = 8, .term = c.term, .lang = c.lang, .document = kDoc});
    // The message stands on the line before the status, nothing is drawn.
    EXPECT_TRUE(s.waitFor([&](const Lines& l) {
      return l.size() >= 3 && TmuxSession::trimRight(l[0]) == "before-marker" &&
             !TmuxSession::trimRight(l[1]).empty() &&
             (c.message.empty() || TmuxSession::trimRight(l[1]) == c.message) &&
             TmuxSession::trimRight(l[2]) == "exit status 2";
    })) << s.lastScreen();
    // The script saves the modes right after printing the status.
    EXPECT_TRUE(s.waitForModesSaved());
    EXPECT_EQ(s.modes("before"), s.modes("after"));
  }
}

}  // namespace
