// The terminal type in a real terminal: modified keys read from the
// description (built in, or from the system's database through infocmp),
// and a missing TERM.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/tmux_session.hpp"

namespace {

using testing_support::boxed;
using testing_support::Lines;
using testing_support::shellShows;
using testing_support::TmuxSession;

class TmuxTerm : public testing_support::Tmux {};

const std::string kDoc = "<p class=a>one</p>\n<div>two</div>\n";

// tmux sends Alt and Ctrl arrows in the xterm forms whatever TERM says; the
// field must know them from the description. Alt-Left and Alt-Right move by
// words, Ctrl-Left and Ctrl-Right act as Left and Right.
TEST_F(TmuxTerm, ModifiedArrowsInTheField) {
  // tmux-256color is not built in: its modified keys come from infocmp's
  // extended capabilities.
  for (const char* term : {"tmux-256color", "screen", "screen-256color", "xterm-256color"}) {
    TmuxSession s({.width = 40, .height = 8, .term = term, .document = kDoc});
    ASSERT_TRUE(s.waitForLine(3, boxed("<p class=a>one</p>", 38))) << term << "\n" << s.lastScreen();
    s.type("ab cd");
    ASSERT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorab cd", 38))) << term << "\n" << s.lastScreen();
    s.press("M-Left");
    s.type("X");  // ab Xcd
    s.press("C-Left");
    s.type("Y");  // ab YXcd
    s.press("M-Right");
    s.type("Z");  // ab YXcdZ
    s.press("Home C-Right");
    s.type("W");  // aWb YXcdZ
    EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS SelectoraWb YXcdZ", 38))) << term << "\n" << s.lastScreen();
    EXPECT_TRUE(s.waitForCursor("23,1")) << term << " " << s.cursor();
  }
}

// Without a terminal type the explorer does not start, and says why.
TEST_F(TmuxTerm, MissingTerminalType) {
  struct Case {
    std::optional<std::string> term;
    const char* message;
  };
  const Case cases[] = {{std::nullopt, "TERM is not set"}, {"", "TERM is empty"}};
  for (const Case& c : cases) {
    TmuxSession s({.width = 60, .height = 8, .term = c.term, .document = kDoc});
    EXPECT_TRUE(s.waitFor([&](const Lines& l) {
      return shellShows(l, {c.message, "exit status 2"});
    })) << s.lastScreen();
    EXPECT_TRUE(s.waitForModesSaved());
    EXPECT_EQ(s.modes("before"), s.modes("after"));
  }
}

}  // namespace
