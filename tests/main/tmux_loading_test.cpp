// The explorer is there at once: it opens before the document has come,
// shows how far loading has come, takes keys meanwhile, and gives the
// terminal back on Ctrl-C or a failed load. Real terminal (tmux), a slow
// local HTTP server and slow pipes as the sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/tmux_session.hpp"

namespace {

using testing_support::boxed;
using testing_support::Lines;
using testing_support::SessionOptions;
using testing_support::shellShows;
using testing_support::TmuxSession;

// The loopback HTTP server of the fetch tests, started once for this file.
class SlowServer {
 public:
  SlowServer() {
    const std::string python = testing_support::findProgram("python3");
    if (python.empty()) return;
    dir_ = testing_support::makeTempDir();
    const std::string script = std::string(SIVO_SOURCE_DIR) + "/tests/support/http_test_server.py";
    if (!child_.start({python, script, dir_ + "/log"}, dir_ + "/err")) return;
    std::optional<std::string> line = child_.readLine(15000);
    if (line && line->starts_with("PORT ")) port_ = std::atoi(line->c_str() + 5);
  }
  ~SlowServer() {
    child_.stop();
    if (!dir_.empty()) testing_support::removeTree(dir_);
  }
  // The address of `pathAndQuery` on the server; empty when it did not start.
  std::string url(const std::string& pathAndQuery) const {
    return port_ > 0 ? "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery : std::string();
  }

 private:
  testing_support::ChildProcess child_;
  std::string dir_;
  int port_ = 0;
};

class TmuxLoading : public testing_support::Tmux {
 protected:
  static SlowServer& server() {
    static SlowServer s;
    return s;
  }
};

// What follows the loading text on the pane's first row ("12.3 kB of 16.0
// kB (76%)"), or nothing when the row does not hold the loading text.
std::optional<std::string> loadingProgress(const Lines& lines) {
  const std::string prefix = "│Loading html document...";
  if (lines.size() < 4 || lines[3].rfind(prefix, 0) != 0) return std::nullopt;
  std::string rest = lines[3].substr(prefix.size());
  const size_t bar = rest.rfind("│");
  if (bar != std::string::npos) rest.resize(bar);
  rest = TmuxSession::trimRight(rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return rest;
}

// Whether `text` is a decimal number (with a point, when `point`).
bool isNumber(const std::string& text, bool point) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && !(point && c == '.')) return false;
  }
  return true;
}

// Whether `progress` reads "N kB of TOTAL (P%)" with 0 < P < 100.
bool isPartOf(const std::string& progress, const std::string& total) {
  const std::string middle = " kB of " + total + " (";
  const size_t unit = progress.find(middle);
  if (unit == std::string::npos || !isNumber(progress.substr(0, unit), true)) return false;
  const std::string share = progress.substr(unit + middle.size());
  if (share.size() < 3 || share.substr(share.size() - 2) != "%)") return false;
  const std::string percent = share.substr(0, share.size() - 2);
  return isNumber(percent, false) && std::atoi(percent.c_str()) > 0 && std::atoi(percent.c_str()) < 100;
}

// Whether the pane shows the loading text, with any progress.
bool showsLoading(const Lines& lines) { return loadingProgress(lines).has_value(); }

// A download in pieces: the loading text with the amount and the share of
// the announced length, then the document; a selector typed meanwhile is
// kept and answered once the document is there.
TEST_F(TmuxLoading, SlowDownloadShowsItsProgressThenTheDocument) {
  const std::string url = server().url("/slow?pieces=8&size=2000&delay=250");
  if (url.empty()) GTEST_SKIP() << "python3 is not installed";
  TmuxSession s({.width = 70, .height = 8, .argument = url});
  EXPECT_TRUE(s.waitFor([](const Lines& l) {
    std::optional<std::string> p = loadingProgress(l);
    return p && isPartOf(*p, "16.0 kB");
  })) << s.lastScreen();
  s.type("p");
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selectorp", 68))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(3, boxed("<p>line 0</p>", 68))) << s.lastScreen();
  s.press("BSpace");
  EXPECT_TRUE(s.waitForLine(3, boxed("<p>line 0</p>", 68))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(1, boxed("Enter a CSS Selector", 68))) << s.lastScreen();
  s.press("C-c");
  EXPECT_EQ(s.waitForExit(), 0) << s.lastScreen();
}

// A slow pipe: the amount read so far (no size is known), then the
// document; Tab and the pane's keys work during the load.
TEST_F(TmuxLoading, SlowPipeShowsTheAmountReadThenTheDocument) {
  TmuxSession s(
      {.width = 60, .height = 8, .feed = "{ printf '<p>first</p>\\n'; sleep 1.5; printf '<p>second</p>\\n'; }"});
  EXPECT_TRUE(s.waitForLine(3, boxed("Loading html document... 13 bytes", 58))) << s.lastScreen();
  s.press("Tab");
  s.press("Tab");
  EXPECT_TRUE(s.waitForLine(3, boxed("<p>first</p>", 58))) << s.lastScreen();
  EXPECT_TRUE(s.waitForLine(4, boxed("<p>second</p>", 58))) << s.lastScreen();
  EXPECT_TRUE(s.waitForCursor("21,1")) << s.cursor();
}

// Ctrl-C while the source is still coming, from a pipe or a web address,
// ends at once with status 0 and the terminal as it was. (The piped source
// keeps writing now and then, so that it ends once nobody reads it.)
TEST_F(TmuxLoading, CtrlCDuringLoadingEndsAtOnce) {
  const std::string url = server().url("/slow?pieces=3&size=1000&delay=3000");
  if (url.empty()) GTEST_SKIP() << "python3 is not installed";
  const SessionOptions cases[] = {
      {.width = 60, .height = 8, .feed = "{ printf '<p>a</p>'; while sleep 0.2; do printf ' ' || exit; done; }"},
      {.width = 60, .height = 8, .argument = url},
  };
  for (const SessionOptions& c : cases) {
    TmuxSession s(c);
    ASSERT_TRUE(s.waitFor(showsLoading)) << s.lastScreen();
    s.press("C-c");
    EXPECT_EQ(s.waitForExit(), 0) << s.lastScreen();
    EXPECT_TRUE(s.waitForLine(0, "before-marker")) << s.lastScreen();
    EXPECT_TRUE(s.waitForModesSaved());
    EXPECT_EQ(s.modes("before"), s.modes("after"));
  }
}

// A fetch that fails after the screen has opened: the screen is closed,
// then the message and the status are those of a failed load.
TEST_F(TmuxLoading, FailedFetchAfterTheScreenOpened) {
  const std::string url = server().url("/slow?pieces=4&size=1000&delay=300&end=cut");
  if (url.empty()) GTEST_SKIP() << "python3 is not installed";
  TmuxSession s({.width = 70, .height = 8, .argument = url});
  EXPECT_TRUE(s.waitFor(showsLoading)) << s.lastScreen();
  EXPECT_TRUE(s.waitFor([](const Lines& l) {
    return shellShows(l, {"Failed to load html: unexpected EOF", "exit status 1"});
  })) << s.lastScreen();
  EXPECT_TRUE(s.waitForModesSaved());
  EXPECT_EQ(s.modes("before"), s.modes("after"));
}

}  // namespace
