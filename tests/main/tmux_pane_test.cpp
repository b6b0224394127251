// The result pane of the built binary in a real terminal: a match of
// hundreds of megabytes shows at once and End reaches its end while the
// keys keep working, and a long paste keeps the number of threads.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "support/tmux_session.hpp"

namespace {

using testing_support::boxed;
using testing_support::Lines;
using testing_support::TmuxSession;

class TmuxPane : public testing_support::Tmux {};

// The number of threads of process `pid`, 0 when it is gone.
int threadsOf(pid_t pid) {
  int n = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
  }
  return n;
}

// Written out, the div is five times as long (every "&" is "&amp;"), one
// line of 40 MB. The one-line message for "d" sets the follow-end flag, so
// the match of "div" is shown from its end, found over several frames; Home,
// End and Up answer from there.
TEST_F(TmuxPane, HugeMatchShowsAtOnceAndEndReachesItsEnd) {
  const std::string doc = "<div>" + std::string(size_t{8} << 20, '&') + "</div>";
  TmuxSession s({.width = 40, .height = 8, .document = doc});
  ASSERT_TRUE(s.waitForLine(4, boxed(std::string(38, '&'), 38))) << s.lastScreen();
  // The last row is the empty one after the match's line feed.
  auto atTheEnd = [](const Lines& l) {
    return l.size() == 8 && l[5].find("/div>") != std::string::npos &&
           TmuxSession::trimRight(l[6]) == "│                                      │";
  };
  s.type("d");
  ASSERT_TRUE(s.waitForLine(3, boxed("No nodes found for d", 38))) << s.lastScreen();
  s.type("iv");
  ASSERT_TRUE(s.waitFor(atTheEnd)) << s.lastScreen();
  s.press("Tab");
  s.press("Home");
  EXPECT_TRUE(s.waitForLine(3, boxed("<div>&amp;&amp;&amp;&amp;&amp;&amp;&am", 38))) << s.lastScreen();
  s.press("End");
  EXPECT_TRUE(s.waitFor(atTheEnd)) << s.lastScreen();
  s.press("Up");
  EXPECT_TRUE(s.waitFor([](const Lines& l) { return l.size() == 8 && l[6].find("/div>") != std::string::npos; }))
      << s.lastScreen();
}

// Each pasted key changes the selector and replaces the pane's text: the
// pane's one notifier thread serves them all, and the field ends with the
// whole paste.
TEST_F(TmuxPane, LongPasteKeepsTheThreads) {
  std::string doc;
  for (int i = 0; i < 500; ++i)
    doc += "<div class=c" + std::to_string(i % 50) + "><p>" + std::to_string(i) + "</p></div>\n";
  TmuxSession s({.width = 60, .height = 8, .document = doc});
  ASSERT_TRUE(s.waitFor([](const Lines& l) {
    return l.size() > 3 && l[3].find("<div class=c0>") != std::string::npos;
  })) << s.lastScreen();
  const pid_t pid = s.sivoPid();
  ASSERT_GT(pid, 0);
  // Until the document's index is built a thread more may run.
  const int before = threadsOf(pid);
  std::string paste;
  for (int i = 0; paste.size() < 2000; ++i) paste += "div.c" + std::to_string(i % 50) + " > p, ";
  paste += "zz";
  s.type(paste);
  int most = 0;
  for (int i = 0; i < 100; ++i) {
    most = std::max(most, threadsOf(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LE(most, before);
  // Each key runs its query; under a sanitizer the 2,000 of them take a
  // while.
  bool ended = false;
  for (int i = 0; i < 4 && !ended; ++i) {
    ended = s.waitFor([](const Lines& l) { return l.size() > 1 && l[1].find(", zz") != std::string::npos; });
  }
  EXPECT_TRUE(ended) << s.lastScreen();
}

}  // namespace
