// Queries run behind the field: in a real terminal (tmux), the newest
// selector's answer is the one that stays, and Ctrl-C while a query runs
// ends at once with the terminal given back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/tmux_session.hpp"

namespace {

using testing_support::boxed;
using testing_support::Lines;
using testing_support::TmuxSession;

class TmuxQuery : public testing_support::Tmux {};

// Many paragraphs, each with a link: "p" has a long answer, "a" another.
std::string paragraphs(int n) {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<p>text " + std::to_string(i) + " <a href=x>link</a></p>\n";
  return html;
}

// Typed one after the other without waiting, the selectors' queries
// overtake each other; the pane ends with the last one's answer and keeps
// it.
TEST_F(TmuxQuery, TheNewestSelectorsAnswerStays) {
  TmuxSession s({.width = 60, .height = 8, .document = paragraphs(200000)});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p>text 0 <a href=x>link</a></p>", 58))) << s.lastScreen();
  s.type("p");
  s.press("C-u");
  s.type("body *");
  s.press("C-u");
  s.type("a");
  EXPECT_TRUE(s.waitForLine(3, boxed("<a href=\"x\">link</a>", 58))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectora", 58))) << s.lastScreen();
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Lines now = s.screen();
    ASSERT_GE(now.size(), 4u);
    EXPECT_EQ(TmuxSession::trimRight(now[3]), boxed("<a href=\"x\">link</a>", 58));
  }
}

// Ctrl-C while a query works through a large page: status 0, the terminal
// as it was.
TEST_F(TmuxQuery, CtrlCDuringALongQuery) {
  TmuxSession s({.width = 60, .height = 8, .document = paragraphs(200000)});
  ASSERT_TRUE(s.waitForLine(3, boxed("<p>text 0 <a href=x>link</a></p>", 58))) << s.lastScreen();
  s.type(":contains(no such text)");
  s.press("C-c");
  EXPECT_EQ(s.waitForExit(), 0) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(0, "before-marker")) << s.lastScreen();
  EXPECT_TRUE(s.waitForModesSaved());
  EXPECT_EQ(s.modes("before"), s.modes("after"));
}

}  // namespace
