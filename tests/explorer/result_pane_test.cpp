#include "explorer/result_pane.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cells/wrap.hpp"
#include "support/grid_lines.hpp"
#include "support/key_events.hpp"
#include "support/pieces_text.hpp"

namespace explorer {
namespace {

using testing_support::chr;
using testing_support::gridLines;
using testing_support::gridStyles;
using testing_support::key;
using testing_support::Lines;
using testing_support::PiecesText;

// "L0\nL1\n...": n lines and no final line end, so n display rows.
std::string numberedLines(int n) {
  // For n = 3 the result is "L0\nL1\nL2"; a line feed after the last line would add an empty row.
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += '\n';
    text += "L" + std::to_string(i);
  }
  return text;
}

// Draws the pane into a grid that is exactly its view.
Lines drawView(ResultPane& pane, int width, int height) {
  terminal::CellGrid grid(width, height);
  pane.draw(grid, terminal::Rect{0, 0, width, height});
  return gridLines(grid);
}

// The 7 by 4 rectangle starts at (1, 1) in a 9 by 6 grid, so a border of one cell shows any write
// outside it. At 7 cells "longer line" is split after its space, and the second part falls below
// the view.
TEST(ResultPane, DrawsRowsInsideItsRectangle) {
  ResultPane pane;
  pane.replaceText("ab\tc\nx\ry\r\n\u4e00z\xff\nlonger line");
  terminal::CellGrid grid(9, 6);
  pane.draw(grid, terminal::Rect{1, 1, 7, 4});
  EXPECT_EQ(gridLines(grid), (Lines{
                                 "         ",
                                 " ab    c ",           // the tab is four spaces
                                 " xy      ",           // the CR takes no cell
                                 " \u4e00z\ufffd    ",  // a wide cell, an invalid byte as U+FFFD
                                 " longer  ",
                                 "         ",
                             }));
  EXPECT_EQ(gridStyles(grid, testing_support::explorerStyleLetters()), (Lines{
                                                                           "DDDDDDDDD",
                                                                           "DWWWWWWWD",
                                                                           "DWWBBBBBD",
                                                                           "DWWWBBBD",  // wide: one letter
                                                                           "DWWWWWWWD",
                                                                           "DDDDDDDDD",
                                                                       }));
  EXPECT_FALSE(grid.cursor().has_value());
  EXPECT_EQ(pane.pageSize(), 4);
}

// The wide cluster still uses up a display row, which stays blank, and "a" follows on the next
// one.
TEST(ResultPane, WideClusterInOneCellViewIsNotDrawn) {
  ResultPane pane;
  pane.replaceText("\u4e00a");
  EXPECT_EQ(drawView(pane, 1, 2), (Lines{" ", "a"}));
}

// The start row is -1 until a text with rows is drawn, and a draw sets the follow flag when start
// row plus height passes the row count. Three rows in a view of 4 give -1 + 4 = 3, not past 3, so
// the flag stays clear; two rows are passed, and the flag is set.
TEST(ResultPane, ScrollKeys) {
  using namespace terminal;
  struct Case {
    const char* name;
    int lines;   // display rows of the text
    int height;  // the view's height
    std::vector<KeyEvent> keys;
    long first;
    bool follow;
  };
  // With 10 rows and height 4 the last page starts at row 6. Six presses of Down reach it with the
  // flag clear, since 6 + 4 is just 10; the seventh asks for row 7, which sets the flag and brings
  // the row back to 6.
  const Case cases[] = {
      {"first draw of a long text", 10, 4, {}, 0, false},
      {"three rows in four", 3, 4, {}, 0, false},
      {"fewer than height - 1 rows", 2, 4, {}, 0, true},
      {"down", 10, 4, {key(kKeyDown), key(kKeyDown), key(kKeyDown)}, 3, false},
      {"j and shift+down and alt+j", 10, 4, {chr(U'j'), key(kKeyDown, kModShift), chr(U'j', kModAlt)}, 3, false},
      {"down to the last page", 10, 4, std::vector<KeyEvent>(6, key(kKeyDown)), 6, false},
      {"down past the last page", 10, 4, std::vector<KeyEvent>(7, key(kKeyDown)), 6, true},
      {"up at the top", 10, 4, {key(kKeyUp)}, 0, false},
      {"k", 10, 4, {key(kKeyDown), key(kKeyDown), chr(U'k')}, 1, false},
      {"page down", 10, 4, {key(kKeyPageDown)}, 4, false},
      {"ctrl-f twice", 10, 4, {key(ctrlKey('F')), key(ctrlKey('F'))}, 6, true},
      {"page up near the top", 10, 4, {key(kKeyDown), key(kKeyPageUp)}, 0, false},
      {"ctrl-b", 20, 4, {key(kKeyPageDown), key(kKeyPageDown), key(ctrlKey('B'))}, 4, false},
      {"end", 10, 4, {key(kKeyEnd)}, 6, true},
      {"G", 10, 4, {chr(U'G')}, 6, true},
      {"up after end clears the flag", 10, 4, {key(kKeyEnd), key(kKeyUp)}, 5, false},
      {"down after end keeps the flag", 10, 4, {key(kKeyEnd), key(kKeyDown)}, 6, true},
      {"home after end", 10, 4, {key(kKeyEnd), key(kKeyHome)}, 0, false},
      {"g after down", 10, 4, {key(kKeyDown), key(kKeyDown), chr(U'g')}, 0, false},
      {"page up clears the flag", 10, 4, {key(kKeyEnd), key(kKeyPageUp)}, 2, false},
      {"sideways and other keys do nothing",
       10,
       4,
       {key(kKeyDown), key(kKeyLeft), key(kKeyRight), chr(U'h'), chr(U'l'), chr(U'K'), chr(U'J'), key(kKeyEnter),
        key(kKeyEscape), key(kKeyShiftTab), chr(U'x')},
       1,
       false},
  };
  for (const Case& c : cases) {
    ResultPane pane;
    pane.replaceText(numberedLines(c.lines));
    // Draws before the first key, because otherwise Down would start from -1 and end one row
    // short.
    drawView(pane, 5, c.height);
    for (const KeyEvent& k : c.keys) {
      pane.onKey(k);
      drawView(pane, 5, c.height);
    }
    EXPECT_EQ(pane.firstRow(), c.first) << c.name;
    EXPECT_EQ(pane.followEnd(), c.follow) << c.name;
  }
}

TEST(ResultPane, ShowsRowsFromTheFirstShownRow) {
  ResultPane pane;
  pane.replaceText(numberedLines(10));
  EXPECT_EQ(drawView(pane, 3, 3), (Lines{"L0 ", "L1 ", "L2 "}));
  pane.onKey(key(terminal::kKeyPageDown));
  EXPECT_EQ(drawView(pane, 3, 3), (Lines{"L3 ", "L4 ", "L5 "}));
  pane.onKey(key(terminal::kKeyEnd));
  EXPECT_EQ(drawView(pane, 3, 3), (Lines{"L7 ", "L8 ", "L9 "}));
}

TEST(ResultPane, TextEndingInLineFeedEndsWithEmptyRow) {
  ResultPane pane;
  pane.replaceText("<p>1</p>\n<p>2</p>\n<p>3</p>\n<p>4</p>\n");
  drawView(pane, 8, 2);
  pane.onKey(key(terminal::kKeyEnd));
  EXPECT_EQ(drawView(pane, 8, 2), (Lines{"<p>4</p>", "        "}));
}

TEST(ResultPane, ReplacementKeepsTheScrollState) {
  // Each step replaces the text (when given), optionally presses keys, then
  // draws a view of 4 rows.
  struct Step {
    int lines;  // rows of the new text, -1 to keep the text
    std::vector<terminal::KeyEvent> keys;
    long first;
    bool follow;
    std::string top;  // the text of the view's top row
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  using namespace terminal;
  // A kept row is tested against the new text: row 8 with height 4 passes 10 rows, so the flag is
  // set and the view starts at 10 - 4 = 6. For 3 rows the same sum gives -1, which is raised to 0.
  // Once set, the flag outlives the text that caused it, so 20 rows after a one-row message start
  // at 16.
  const Case cases[] = {
      {"same row number with the flag clear",
       {{20, {key(kKeyPageDown)}, 4, false, "L4"}, {30, {}, 4, false, "L4"}}},
      {"too short from there: the flag is set and the end shown",
       {{20, {key(kKeyPageDown), key(kKeyPageDown)}, 8, false, "L8"}, {10, {}, 6, true, "L6"}}},
      {"a short text is shown from its top", {{20, {key(kKeyPageDown)}, 4, false, "L4"}, {3, {}, 0, true, "L0"}}},
      {"the flag stays: a long text after a one-line message shows its end",
       {{20, {}, 0, false, "L0"}, {1, {}, 0, true, "L0"}, {20, {}, 16, true, "L16"}}},
      {"home clears the flag again", {{1, {}, 0, true, "L0"}, {20, {key(kKeyHome)}, 0, false, "L0"}}},
  };
  for (const Case& c : cases) {
    // One pane serves all steps of a case, since the state carried between them is what is tested.
    ResultPane pane;
    for (const Step& s : c.steps) {
      if (s.lines >= 0) pane.replaceText(numberedLines(s.lines));
      drawView(pane, 4, 4);
      for (const KeyEvent& k : s.keys) {
        pane.onKey(k);
        drawView(pane, 4, 4);
      }
      Lines shown = drawView(pane, 4, 4);
      EXPECT_EQ(pane.firstRow(), s.first) << c.name;
      EXPECT_EQ(pane.followEnd(), s.follow) << c.name;
      EXPECT_EQ(shown[0].substr(0, s.top.size()), s.top) << c.name;
    }
  }
}

TEST(ResultPane, EmptyTextLeavesTheScrollStateAlone) {
  ResultPane pane;
  pane.replaceText("");
  EXPECT_EQ(drawView(pane, 3, 2), (Lines{"   ", "   "}));
  // A text without rows gives the draw nothing to adjust to, so the start row keeps its initial -1
  // and the flag stays clear, although -1 + 2 passes a row count of 0.
  EXPECT_EQ(pane.firstRow(), -1);
  EXPECT_FALSE(pane.followEnd());
  // Keys still move the state, which the next text inherits.
  pane.onKey(key(terminal::kKeyDown));
  pane.onKey(key(terminal::kKeyDown));
  drawView(pane, 3, 2);
  EXPECT_EQ(pane.firstRow(), 1);
  pane.replaceText(numberedLines(10));
  EXPECT_EQ(drawView(pane, 3, 2), (Lines{"L1 ", "L2 "}));
}

TEST(ResultPane, RowsAreKeptUntilTextOrWidthChanges) {
  ResultPane pane;
  pane.replaceText(std::string(100, 'x'));
  drawView(pane, 10, 3);
  EXPECT_EQ(pane.breaks(), 1);
  ASSERT_EQ(pane.rowCount(), 10);
  pane.onKey(key(terminal::kKeyDown));
  drawView(pane, 10, 5);  // another height only
  EXPECT_EQ(pane.breaks(), 1);
  drawView(pane, 20, 5);  // another width: broken again
  EXPECT_EQ(pane.breaks(), 2);
  // Down left the start row at 1, and 1 + 5 passes the 5 rows of the new width, so this draw also
  // sets the flag and moves the row to 5 - 5 = 0.
  EXPECT_EQ(pane.rowCount(), 5);
  EXPECT_EQ(pane.firstRow(), 0);  // the same row number, adjusted to the last page
  EXPECT_TRUE(pane.followEnd());
  pane.replaceText("short");
  EXPECT_EQ(pane.breaks(), 2);  // only at the next draw
  EXPECT_EQ(drawView(pane, 20, 1), (Lines{"short               "}));
  EXPECT_EQ(pane.breaks(), 3);
}

TEST(ResultPane, ChangeHandlerRunsOnOneThreadOfItsOwn) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::thread::id> threads;
  ResultPane pane;
  pane.replaceText("before the handler");
  ASSERT_TRUE(pane.setChangeHandler([&] {
                    std::lock_guard lock(m);
                    threads.push_back(std::this_thread::get_id());
                    cv.notify_all();
                  })
                  .has_value());
  // The first replacement starts a run; the second comes before that run
  // ends and makes one more.
  pane.replaceText("one");
  pane.replaceText("two");
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return threads.size() >= 2; });
  }
  pane.replaceText("three");
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return threads.size() >= 3; });
  EXPECT_EQ(threads.size(), 3u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
}

// The number of threads of this process.
int threadCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') ++n;
    }
    closedir(dir);
  }
  return n;
}

// A long paste replaces the text once per key while the handler waits for
// the event loop: the replacements are folded into runs of the one thread,
// and the last run starts after the last replacement.
TEST(ResultPane, ManyReplacementsKeepOneThreadAndEndWithARun) {
  const int before = threadCount();
  ASSERT_GT(before, 0);
  constexpr int kReplacements = 2000;
  std::atomic<int> replaced{0};
  std::atomic<int> runs{0};
  std::atomic<int> lastSeen{-1};
  int withNotifier = 0;
  int most = 0;
  {
    ResultPane pane;
    ASSERT_TRUE(pane.setChangeHandler([&] {
                      lastSeen = replaced.load();
                      ++runs;
                      std::this_thread::sleep_for(std::chrono::microseconds(200));
                    })
                    .has_value());
    // The notifier, and a sanitizer's own thread that the first thread
    // may start.
    withNotifier = threadCount();
    EXPECT_LE(withNotifier, before + 2);
    for (int i = 0; i < kReplacements; ++i) {
      replaced = i + 1;
      pane.replaceText("text " + std::to_string(i));
      if (i % 100 == 0) most = std::max(most, threadCount());
    }
    for (int i = 0; i < 5000 && lastSeen != kReplacements; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(lastSeen, kReplacements);
  }
  EXPECT_LE(most, withNotifier);
  EXPECT_GE(runs, 1);
  EXPECT_LT(runs, kReplacements);
  EXPECT_EQ(threadCount(), withNotifier - 1);
}

// Under a limit of no more processes, the notifier thread cannot start: the
// caller gets the reason as an error, and the pane goes on without a handler.
TEST(ResultPane, NotifierThatCannotStartIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    std::string report;
    // Root is not held to the process limit: give up root first.
    if (geteuid() == 0 && setuid(65534) != 0) {
      report = "skip: cannot leave root";
    } else {
      const rlimit none{0, 0};
      if (setrlimit(RLIMIT_NPROC, &none) != 0) {
        report = "skip: cannot lower the process limit";
      } else {
        ResultPane pane;
        base::Result<void> set = pane.setChangeHandler([] {});
        report = set ? std::string("started") : set.error().message;
        pane.replaceText("after the failure");
      }
    }
    if (write(fds[1], report.data(), report.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, "cannot start a thread: resource temporarily unavailable");
}

// The pane's rules done the plain way: the whole text broken into rows at
// once, the scroll state adjusted against the full row count.
class ModelPane {
 public:
  void replaceText(std::string_view text) {
    text_ = cells::expandTabs(text);
    valid_ = false;
  }
  void onKey(terminal::KeyCode code) { onKey(key(code)); }
  void onKey(const terminal::KeyEvent& key) {
    using namespace terminal;
    switch (key.code) {
      case kKeyUp:
        follow_ = false;
        first_ -= 1;
        break;
      case kKeyDown: first_ += 1; break;
      case kKeyPageUp:
        follow_ = false;
        first_ -= page_;
        break;
      case kKeyPageDown: first_ += page_; break;
      case kKeyHome:
        follow_ = false;
        first_ = 0;
        break;
      case kKeyEnd: follow_ = true; break;
      default: break;
    }
  }
  Lines draw(int width, int height) {
    terminal::CellGrid grid(width, height);
    if (!valid_ || width != width_) {
      rows_ = cells::breakLines(text_, width, false);
      valid_ = true;
      width_ = width;
    }
    page_ = height;
    if (!rows_.empty()) {
      const long total = static_cast<long>(rows_.size());
      if (first_ + height > total) follow_ = true;
      if (follow_) first_ = total - height;
      if (first_ < 0) first_ = 0;
      for (long i = first_; i < total && i < first_ + height; ++i) {
        const cells::DisplayRow& r = rows_[static_cast<size_t>(i)];
        terminal::printText(grid, 0, static_cast<int>(i - first_), width,
                            std::string_view(text_).substr(r.begin, r.end - r.begin), terminal::Style{}, false);
      }
    }
    return gridLines(grid);
  }
  long first_ = -1;
  bool follow_ = false;

 private:
  std::string text_;
  std::vector<cells::DisplayRow> rows_;
  int width_ = -1;
  bool valid_ = false;
  int page_ = 0;
};

// One random step, the same for the pane and the model: of `choices`, one
// in `choices` gives a new text (made by `makeText`, cut by `cut`), one a
// new size (at most `side` cells either way, now and then no width), the
// rest a scrolling key. Noted in `trace`.
template <typename Pick, typename MakeText, typename Cut>
void randomAction(Pick& pick, int choices, int side, ResultPane& pane, ModelPane& model, MakeText& makeText,
                  Cut& cut, int& width, int& height, std::string& trace) {
  using namespace terminal;
  static constexpr KeyCode kKeys[] = {kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown, kKeyHome, kKeyEnd};
  switch (pick(choices)) {
    case 0: {
      const std::string text = makeText();
      pane.replaceText(cut(text));
      model.replaceText(text);
      trace += "text[" + text + "] ";
      break;
    }
    case 1:
      width = pick(side + 2) == 0 ? 0 : 1 + pick(side);
      height = 1 + pick(choices);
      trace += "size " + std::to_string(width) + "x" + std::to_string(height) + " ";
      break;
    default: {
      const KeyEvent k = key(kKeys[pick(static_cast<int>(std::size(kKeys)))]);
      pane.onKey(k);
      model.onKey(k);
      trace += "key " + std::to_string(k.code) + " ";
      break;
    }
  }
}

// Random texts in random pieces, random widths, heights, scrolling keys and
// replacements: the pane, which breaks only the rows it needs and keeps
// little, shows and scrolls exactly as the plain model does.
TEST(ResultPane, BreakingOnDemandMatchesBreakingEverything) {
  std::mt19937 rng(20261215);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const bits[] = {"a",  "b",    "xy", " ",      "\t",      "\n",  "\n",
                              "\n", "\r\n", "\r", "\u4e00", "e\u0301", "\xff"};
  auto randomText = [&] {
    std::string text;
    for (int n = pick(40); n > 0; --n) text += bits[pick(static_cast<int>(std::size(bits)))];
    return text;
  };
  // Cuts `text` after random line feeds into pieces (or one piece).
  auto randomPieces = [&](const std::string& text) -> std::shared_ptr<const PaneText> {
    if (pick(3) == 0) return WholeText::copyOf(text, static_cast<size_t>(1 + pick(8)));
    // A text ending in a line feed keeps its last piece as cut.
    return std::make_shared<PiecesText>(testing_support::cutAtLineFeeds(text, [&] { return pick(2) == 0; }));
  };
  for (int round = 0; round < 400; ++round) {
    ResultPane pane(false, static_cast<size_t>(pick(2) == 0 ? 0 : 1 << 20));
    ModelPane model;
    int width = 1 + pick(6);
    int height = 1 + pick(5);
    std::string trace;
    for (int step = 0; step < 30; ++step) {
      randomAction(pick, 5, 6, pane, model, randomText, randomPieces, width, height, trace);
      Lines shown = drawView(pane, width, height);
      ASSERT_EQ(shown, model.draw(width, height)) << trace;
      ASSERT_EQ(pane.followEnd(), model.follow_) << trace;
      // Asking for the row number settles it; asked only now and then, the
      // pane also goes on without knowing it.
      if (pick(4) == 0) {
        ASSERT_EQ(pane.firstRow(), model.first_) << trace;
      }
    }
  }
}

// Draws again while the pane is busy (at most `most` times); the view then,
// `shown` when it was not busy. Draws while busy go on with the last one.
Lines drawWhileBusy(ResultPane& pane, int width, int height, Lines shown, int most = 100000) {
  for (int i = 0; i < most && pane.busy(); ++i) shown = drawView(pane, width, height);
  EXPECT_FALSE(pane.busy());
  return shown;
}

// Draws, then until the pane has caught up; the view then.
Lines drawUntilDone(ResultPane& pane, int width, int height) {
  return drawWhileBusy(pane, width, height, drawView(pane, width, height));
}

// Limits so small that nearly every draw runs out of work: each piece is
// cut into many segments, written a few bytes at a time.
ResultPane::Limits tinyLimits(std::mt19937& rng) {
  ResultPane::Limits limits;
  limits.rows.segmentBytes = 1 + rng() % 40;
  limits.rows.chunkBytes = 1 + rng() % 30;
  limits.rows.keptBytes = rng() % 2 == 0 ? 0 : 1 << 16;
  limits.rows.layoutBytes = rng() % 2 == 0 ? 0 : 1 << 20;
  limits.workBytes = 1 + rng() % 600;
  limits.workTime = std::chrono::hours(1);
  return limits;
}

// As BreakingOnDemandMatchesBreakingEverything, with long lines and texts
// of many rows, and so little work per draw that keys and replacements
// come while the pane is still busy: once it has caught up, it shows and
// scrolls exactly as the model that drew after each of them.
TEST(ResultPane, WorkSpreadOverDrawsEndsAsTheModel) {
  std::mt19937 rng(77);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const bits[] = {"a", "bc", " ", "\t", "\n", "\n", "\r\n", "\r", "\u4e00", "e\u0301", "\xff"};
  auto randomText = [&] {
    std::string text;
    for (int n = pick(120); n > 0; --n) {
      text += pick(10) == 0 ? std::string(static_cast<size_t>(pick(90)), 'x')
                            : bits[pick(static_cast<int>(std::size(bits)))];
    }
    return text;
  };
  auto randomPieces = [&](const std::string& text) {
    return std::make_shared<PiecesText>(testing_support::cutAtLineFeeds(text, [&] { return pick(3) == 0; }));
  };
  for (int round = 0; round < 300; ++round) {
    ResultPane pane(false, tinyLimits(rng));
    ModelPane model;
    int width = 1 + pick(7);
    int height = 1 + pick(6);
    std::string trace;
    for (int step = 0; step < 40; ++step) {
      randomAction(pick, 6, 7, pane, model, randomText, randomPieces, width, height, trace);
      const Lines shown = drawView(pane, width, height);
      const Lines expected = model.draw(width, height);
      if (pick(3) == 0) {
        ASSERT_EQ(drawWhileBusy(pane, width, height, shown), expected) << trace;
        ASSERT_EQ(pane.followEnd(), model.follow_) << "round " << round << " step " << step << " " << trace;
        if (pick(3) == 0) {
          ASSERT_EQ(pane.firstRow(), model.first_) << trace;
        }
      }
    }
  }
}

// One piece of 100,000 lines "line 0" to "line 99999", about 800 KB.
std::shared_ptr<PiecesText> hugePiece() {
  std::string huge;
  for (int i = 0; i < 100000; ++i) huge += "line " + std::to_string(i) + "\n";
  return std::make_shared<PiecesText>(std::vector<std::string>{huge});
}

// A pane showing `text` that works on at most 128 KiB of it per draw.
std::unique_ptr<ResultPane> slowPaneOver(std::shared_ptr<const PaneText> text) {
  ResultPane::Limits limits;
  limits.workBytes = 128 * 1024;
  limits.workTime = std::chrono::hours(1);
  auto pane = std::make_unique<ResultPane>(false, limits);
  pane->replaceText(std::move(text));
  return pane;
}

// One huge piece, like the outer HTML of "html" on a big page: End needs
// all of it written; with little work per draw it takes many draws, each
// showing the view before until the last page can be shown, and none
// writing much more than its share.
TEST(ResultPane, EndOnAHugePieceGoesOnOverDraws) {
  auto text = hugePiece();
  std::unique_ptr<ResultPane> owned = slowPaneOver(text);
  ResultPane& pane = *owned;
  EXPECT_EQ(drawView(pane, 12, 3), (Lines{"line 0      ", "line 1      ", "line 2      "}));
  EXPECT_FALSE(pane.busy());
  pane.onKey(key(terminal::kKeyEnd));
  int draws = 0;
  size_t writes = text->writes;
  size_t mostWrites = 0;
  Lines shown;
  do {
    shown = drawView(pane, 12, 3);
    ++draws;
    mostWrites = std::max(mostWrites, text->writes - writes);
    writes = text->writes;
    if (pane.busy()) {
      EXPECT_EQ(shown[0], "line 0      ");
    }
  } while (pane.busy() && draws < 10000);
  EXPECT_EQ(shown, (Lines{"line 99998  ", "line 99999  ", "            "}));
  EXPECT_GT(draws, 5);
  // Writes of 16 KiB, so each draw does about its 128 KiB of work and the
  // one segment it shows.
  EXPECT_LE(mostWrites, 128u / 16 + 8);
  // Up, Page Up and Home from there need no more than the rows they show.
  for (terminal::KeyCode k : {terminal::kKeyUp, terminal::kKeyPageUp, terminal::kKeyHome}) {
    pane.onKey(key(k));
    drawView(pane, 12, 3);
    EXPECT_FALSE(pane.busy()) << k;
  }
  EXPECT_EQ(drawView(pane, 12, 3)[0], "line 0      ");
}

// Keys that come while End is still being worked out: Home drops the work
// and shows the top at once; Up is applied to the last page once it is
// found; a new text with the flag still set drops the work on the old one.
TEST(ResultPane, KeysAndTextsWhileBusy) {
  auto fresh = [&] {
    auto pane = slowPaneOver(hugePiece());
    drawView(*pane, 12, 3);
    pane->onKey(key(terminal::kKeyEnd));
    drawView(*pane, 12, 3);
    EXPECT_TRUE(pane->busy());
    return pane;
  };
  {
    auto pane = fresh();
    pane->onKey(key(terminal::kKeyHome));
    EXPECT_EQ(drawView(*pane, 12, 3)[0], "line 0      ");
    EXPECT_FALSE(pane->busy());
    EXPECT_EQ(pane->firstRow(), 0);
  }
  {
    auto pane = fresh();
    pane->onKey(key(terminal::kKeyUp));
    pane->onKey(key(terminal::kKeyUp));
    EXPECT_EQ(drawUntilDone(*pane, 12, 3), (Lines{"line 99996  ", "line 99997  ", "line 99998  "}));
    EXPECT_FALSE(pane->followEnd());
    EXPECT_EQ(pane->firstRow(), 99996);
  }
  {
    auto pane = fresh();
    pane->replaceText("short\ntext");
    EXPECT_EQ(drawView(*pane, 12, 3), (Lines{"short       ", "text        ", "            "}));
    EXPECT_FALSE(pane->busy());
  }
}

// After End and Up on a long text the first row's number is not known. A
// new short text needs no count: it has fewer rows than the least the
// number can be, so it is shown from its end at once. A new long text is
// shown from the same number, counted over the next draws.
TEST(ResultPane, NewTextAfterEndAndUp) {
  std::vector<std::string> entries;
  for (int i = 0; i < 100000; ++i) entries.push_back("entry " + std::to_string(i) + "\n");
  auto scrolledUp = [&] {
    auto pane = slowPaneOver(std::make_shared<PiecesText>(entries));
    drawView(*pane, 14, 3);
    pane->onKey(key(terminal::kKeyEnd));
    drawUntilDone(*pane, 14, 3);
    pane->onKey(key(terminal::kKeyUp));
    EXPECT_EQ(drawView(*pane, 14, 3), (Lines{"entry 99997   ", "entry 99998   ", "entry 99999   "}));
    EXPECT_FALSE(pane->busy());
    return pane;
  };
  {
    auto pane = scrolledUp();
    pane->replaceText("short\ntext");
    EXPECT_EQ(drawView(*pane, 14, 3), (Lines{"short         ", "text          ", "              "}));
    EXPECT_FALSE(pane->busy());
    EXPECT_TRUE(pane->followEnd());
  }
  {
    auto pane = scrolledUp();
    std::vector<std::string> other;
    for (int i = 0; i < 100005; ++i) other.push_back("other " + std::to_string(i) + "\n");
    pane->replaceText(std::make_shared<PiecesText>(other));
    EXPECT_EQ(drawUntilDone(*pane, 14, 3), (Lines{"other 99997   ", "other 99998   ", "other 99999   "}));
    EXPECT_FALSE(pane->followEnd());
    EXPECT_EQ(pane->firstRow(), 99997);
  }
}

// A text that grows while it is shown, as a search's answer does: rows are
// shown as far as known, and the follow-end flag waits for the whole text
// unless the rows known already decide it.
TEST(ResultPane, GrowingText) {
  const std::vector<std::string> lines = {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n"};
  struct Step {
    size_t known;  // pieces known
    bool complete;
    std::vector<terminal::KeyCode> keys;  // pressed before the draw
    Lines shown;                          // a view of 3 rows
    bool follow;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  using namespace terminal;
  const Case cases[] = {
      {"rows as far as known; few rows set the flag only once complete",
       {{0, false, {}, {" ", " ", " "}, false},
        {1, false, {}, {"a", " ", " "}, false},
        {1, true, {}, {"a", " ", " "}, true}}},
      {"the empty last row comes with the end",
       {{2, false, {}, {"a", "b", " "}, false}, {2, true, {}, {"a", "b", " "}, false}}},
      {"the rows known fill the view: no flag, whatever comes",
       {{4, false, {}, {"a", "b", "c"}, false},
        {4, false, {kKeyDown}, {"b", "c", "d"}, false},
        {6, true, {}, {"b", "c", "d"}, false}}},
      {"rows from the first shown row as far as known",
       {{3, false, {kKeyPageDown}, {"c", " ", " "}, false},
        {5, false, {}, {"c", "d", "e"}, false},
        {6, true, {}, {"c", "d", "e"}, false}}},
      {"down past the rows known waits for more",
       {{3, false, {kKeyPageDown, kKeyPageDown}, {" ", " ", " "}, false},
        {5, false, {}, {" ", " ", " "}, false},
        {6, true, {}, {"e", "f", " "}, true}}},
      {"with the flag set, the view stays until the end is known",
       {{4, false, {kKeyEnd}, {"a", "b", "c"}, true},
        {5, false, {}, {"a", "b", "c"}, true},
        {6, true, {}, {"e", "f", " "}, true}}},
  };
  for (const Case& c : cases) {
    ResultPane pane;
    auto text = std::make_shared<PiecesText>(lines, 0);
    pane.replaceText(text);
    drawView(pane, 1, 3);
    for (const Step& s : c.steps) {
      text->grow(s.known, s.complete);
      pane.textGrew();
      for (KeyCode k : s.keys) pane.onKey(key(k));
      EXPECT_EQ(drawUntilDone(pane, 1, 3), s.shown) << c.name << ", " << s.known << " known";
      EXPECT_EQ(pane.followEnd(), s.follow) << c.name << ", " << s.known << " known";
    }
  }
}

// The owner's questions: the first row's number when it is known without
// counting, and counted over the next draws when asked for.
TEST(ResultPane, KnownFirstRow) {
  std::vector<std::string> pieces;
  for (int i = 0; i < 30000; ++i) pieces.push_back("entry " + std::to_string(i) + "\n");
  std::unique_ptr<ResultPane> owned = slowPaneOver(std::make_shared<PiecesText>(pieces));
  ResultPane& pane = *owned;
  drawView(pane, 20, 4);
  EXPECT_EQ(pane.knownFirstRow(), 0);
  pane.onKey(key(terminal::kKeyPageDown));
  drawView(pane, 20, 4);
  EXPECT_EQ(pane.knownFirstRow(), 4);
  // After End and Up the place is known within the last pieces only.
  pane.onKey(key(terminal::kKeyEnd));
  drawUntilDone(pane, 20, 4);
  pane.onKey(key(terminal::kKeyUp));
  drawView(pane, 20, 4);
  EXPECT_FALSE(pane.busy());
  EXPECT_EQ(pane.knownFirstRow(), std::nullopt);
  EXPECT_TRUE(pane.busy());
  int draws = 0;
  while (pane.busy() && draws < 100000) {
    drawView(pane, 20, 4);
    ++draws;
  }
  EXPECT_GT(draws, 1);
  EXPECT_EQ(pane.knownFirstRow(), 30000 + 1 - 4 - 1);
}

// A draw that leaves work unfinished asks its owner for another frame
// through the change handler.
TEST(ResultPane, UnfinishedWorkRunsTheChangeHandler) {
  std::unique_ptr<ResultPane> owned = slowPaneOver(hugePiece());
  ResultPane& pane = *owned;
  drawView(pane, 12, 3);
  std::atomic<int> runs{0};
  ASSERT_TRUE(pane.setChangeHandler([&] { ++runs; }).has_value());
  pane.onKey(key(terminal::kKeyEnd));
  drawView(pane, 12, 3);
  ASSERT_TRUE(pane.busy());
  for (int i = 0; i < 5000 && runs == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(runs, 1);
}

// Scrolling through a text many times the limit keeps the broken text the
// pane holds within it.
TEST(ResultPane, KeptTextStaysWithinItsLimit) {
  std::vector<std::string> pieces;
  for (int i = 0; i < 2000; ++i) pieces.push_back(std::string(3000, static_cast<char>('a' + i % 26)) + "\n");
  ResultPane::Limits limits;
  limits.rows.keptBytes = 64 * 1024;
  ResultPane pane(false, limits);
  pane.replaceText(std::make_shared<PiecesText>(pieces));
  size_t most = 0;
  for (int i = 0; i < 3000; ++i) {
    pane.onKey(key(i % 7 == 6 ? terminal::kKeyPageUp : terminal::kKeyPageDown));
    drawUntilDone(pane, 80, 40);
    most = std::max(most, pane.keptBytes());
  }
  pane.onKey(key(terminal::kKeyEnd));
  drawUntilDone(pane, 80, 40);
  most = std::max(most, pane.keptBytes());
  // Within the limit, and a segment more: the one just shown is kept.
  EXPECT_LE(most, limits.rows.keptBytes + 2 * limits.rows.segmentBytes);
}

}  // namespace
}  // namespace explorer
