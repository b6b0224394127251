// The terminal type in a real terminal: modified keys read from the
// description (built in, or from the system's database through infocmp).
#include <gtest/gtest.h>

#include <string>

#include "support/tmux_session.hpp"

namespace {

using testing_support::boxed;
using testing_support::TmuxSession;

class TmuxTerm : public testing_support::TmuxFixture {};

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

}  // namespace
