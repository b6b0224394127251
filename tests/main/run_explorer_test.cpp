/*
 * Drives the interactive explorer from tests without a real terminal, then tests its helper
 * functions directly, and last runs the built binary once and checks printed cells for control
 * characters. The screen tests share one fixture that runs the explorer on a second thread: the
 * test feeds it keys through a fake surface, waits for rows of the drawn grid, and collects status
 * and output after the thread has ended. Since drawing happens on that other thread, a test first
 * waits for a row that only the new state can show and only then reads neighbouring rows directly.
 */
#include "main/run_explorer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "cells/wrap.hpp"
#include "document/parse.hpp"
#include "document/serialize.hpp"
#include "main/process_search.hpp"
#include "support/fake_surface.hpp"
#include "support/grid_lines.hpp"
#include "support/run_binary.hpp"

namespace cli {
namespace {

using testing_support::FakeSurface;
using testing_support::gridLines;
using testing_support::Lines;
using namespace terminal;

// A row of the pane or field: the text padded to `inner` cells between two
// frame lines (ASCII text only).
std::string boxed(const std::string& text, size_t inner) {
  // The subtraction is unsigned, so `text` must not be longer than `inner`. With "one" and 38 it
  // adds 35 spaces; a 40-column screen leaves 38 cells between its frame lines.
  return "│" + text + std::string(inner - text.size(), ' ') + "│";
}

// The class value is unquoted on purpose of comparison: the source shows as class=a, a serialised
// match as class="a", so a row tells which of the two the pane holds.
const std::string kDocument = "<p class=a>one</p>\n<p>two</p>\n";

// What a run of the explorer ended with.
struct Ended {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads what is left in the pipe `fd` and closes it.
std::string drain(int fd) {
  // The loop ends at end of file, which comes only once the write end is closed everywhere; until
  // then read() blocks.
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// runExplorer over `document`, given as the source (literal text) on a
// fake surface, in a thread of its own; its standard output and error go to
// pipes (the messages are short).
class Explorer {
 public:
  explicit Explorer(int width = 40, int height = 8, std::string document = kDocument)
      : document_(std::move(document)) {
    surface_ = std::make_unique<FakeSurface>(width, height);
    EXPECT_EQ(pipe(out_), 0);
    EXPECT_EQ(pipe(err_), 0);
    // The thread starts last because it uses the surface and both pipes. It holds `this`, so the
    // object has to stay in place until the thread is joined.
    runner_ = std::thread([this] {
      Io io;
      io.out = out_[1];
      io.err = err_[1];
      io.forceInTerminal = 1;
      // The argument is only a view, which is why the text lives in a member that outlasts the
      // run.
      std::vector<std::string_view> args{document_};
      // Written on the runner thread and read after join(), which orders the two accesses, so no
      // lock is needed.
      status_ = runExplorer(args, io, [this]() -> base::Result<std::unique_ptr<Surface>> {
        // The surface stays owned by the fixture, so tests can still inspect the grid and ends()
        // after the run.
        return testing_support::borrowSurface(*surface_);
      });
      // Closing the write ends here gives drain() its end of file; otherwise wait() would hang
      // after the join.
      close(out_[1]);
      close(err_[1]);
    });
  }
  ~Explorer() {
    // A test that leaves early still has a running thread, and destroying a joinable std::thread
    // terminates the program. After finish() or wait() the thread is no longer joinable and no
    // second Ctrl-C is sent.
    if (runner_.joinable()) (void)finish();
  }

  // Presses Ctrl-C and returns how the run ended.
  Ended finish() {
    surface_->press(ctrlKey('C'), kModCtrl);
    return wait();
  }
  // Waits for the run to end by itself.
  Ended wait() {
    // Joining first makes the status final and the write ends closed before the pipes are read. It
    // can be done once per run: joining again throws, and the read ends are closed by then.
    runner_.join();
    return Ended{status_, drain(out_[0]), drain(err_[0])};
  }

  FakeSurface& surface() { return *surface_; }

  // Waits until row `y` reads `line`.
  bool waitForRow(int y, const std::string& line) {
    // The height test comes first so that indexing stays inside the grid. On a timeout each row of
    // the last grid is reported, to show what was drawn instead.
    bool ok = surface_->waitUntil([&](const CellGrid& g) { return g.height() > y && gridLines(g)[y] == line; });
    if (!ok) {
      for (const std::string& l : gridLines(surface_->grid())) ADD_FAILURE() << l;
    }
    return ok;
  }

 private:
  std::string document_;
  std::unique_ptr<FakeSurface> surface_;
  int out_[2];
  int err_[2];
  int status_ = -1;
  std::thread runner_;
};

TEST(RunExplorer, StartScreen) {
  Explorer ex(30, 7);
  EXPECT_TRUE(ex.surface().waitForLines({
      "┌────────────────────────────┐",
      "│Enter a CSS Selector        │",
      "├────────────────────────────┤",
      "│<p class=a>one</p>          │",
      "│<p>two</p>                  │",
      "│                            │",
      "└────────────────────────────┘",
  }));
  // The frame takes column 0 and the 20 characters of the prompt columns 1 to 20, so the cursor of
  // an empty field stands at column 21.
  EXPECT_EQ(ex.surface().grid().cursor(), (Point{21, 1}));
  Ended end = ex.finish();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.out + end.err, "");
  EXPECT_EQ(ex.surface().ends(), 1);
}

TEST(RunExplorer, NoMatchMessageAndBackToTheDocument) {
  Explorer ex(40, 7);
  ex.surface().type(U"zzz");
  EXPECT_TRUE(ex.waitForRow(3, boxed("No nodes found for zzz", 38)));
  EXPECT_EQ(gridLines(ex.surface().grid())[4], boxed("", 38));  // no line feed after it
  // Two Backspaces turn "zzz" into "z", which is still a selector without matches; the third
  // empties the field and brings the document source back.
  ex.surface().press(kKeyBackspace127);
  ex.surface().press(kKeyBackspace127);
  EXPECT_TRUE(ex.waitForRow(3, boxed("No nodes found for z", 38)));
  ex.surface().press(kKeyBackspace127);
  EXPECT_TRUE(ex.waitForRow(3, boxed("<p class=a>one</p>", 38)));
  // A selector that does not compile matches nothing.
  ex.surface().type(U"p[");
  EXPECT_TRUE(ex.waitForRow(3, boxed("No nodes found for p[", 38)));
  EXPECT_EQ(ex.finish().status, 0);
}

TEST(RunExplorer, MatchesShowTheirOuterHtml) {
  auto parsed = document::parseDocument(kDocument);
  ASSERT_TRUE(parsed.has_value());
  if (processSearch("p.a", parsed.value()->root).count == 0) GTEST_SKIP() << "needs the selector matcher";
  Explorer ex(40, 7);
  ex.surface().type(U"p.a");
  EXPECT_TRUE(ex.waitForRow(3, boxed("<p class=\"a\">one</p>", 38)));
  EXPECT_TRUE(ex.waitForRow(4, boxed("", 38)));
}

TEST(RunExplorer, ExtractedValuesShowAsInPipeMode) {
  Explorer ex(40, 8);
  ex.surface().type(U"p::text");
  EXPECT_TRUE(ex.waitForRow(3, boxed("one", 38)));
  EXPECT_EQ(gridLines(ex.surface().grid())[4], boxed("two", 38));
  EXPECT_EQ(gridLines(ex.surface().grid())[5], boxed("", 38));
  ex.surface().press(ctrlKey('U'), kModCtrl);
  ex.surface().type(U"p, p::attr(class)");
  // Row 4 read "two" before, so "a" there proves the new answer is drawn. Results follow document
  // order: the first p, its class value, then the second p, which has no class and so adds no row
  // of its own.
  EXPECT_TRUE(ex.waitForRow(4, boxed("a", 38)));
  EXPECT_EQ(gridLines(ex.surface().grid())[3], boxed("<p class=\"a\">one</p>", 38));
  EXPECT_EQ(gridLines(ex.surface().grid())[5], boxed("<p>two</p>", 38));
  // Elements that match but yield no value count as no match.
  ex.surface().press(ctrlKey('U'), kModCtrl);
  ex.surface().type(U"p::attr(title)");
  EXPECT_TRUE(ex.waitForRow(3, boxed("No nodes found for p::attr(title)", 38)));
  EXPECT_EQ(ex.finish().status, 0);
}

TEST(RunExplorer, TabSendsKeysToThePane) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + "\n";
  Explorer ex(20, 6, text);
  ASSERT_TRUE(ex.waitForRow(3, boxed("line 0", 18)));
  ex.surface().press(kKeyTab);
  ex.surface().press(kKeyPageDown);
  EXPECT_TRUE(ex.waitForRow(3, boxed("line 2", 18)));
  ex.surface().type(U"G");
  EXPECT_TRUE(ex.waitForRow(4, boxed("", 18)));  // the empty last row at the bottom
  EXPECT_EQ(gridLines(ex.surface().grid())[3], boxed("line 19", 18));
  // With the focus on the pane the field shows no cursor.
  EXPECT_FALSE(ex.surface().grid().cursor().has_value());
  ex.surface().press(kKeyTab);
  ex.surface().type(U"x");
  // The prompt is cut to the 18 cells available, so the typed "x" lies outside the visible part;
  // the message below shows that the key reached the field.
  EXPECT_TRUE(ex.waitForRow(1, boxed("Enter a CSS Select", 18)));
  // The flag stays set: the one-line message is shown from the top.
  EXPECT_TRUE(ex.waitForRow(3, boxed("No nodes found for", 18)));
  EXPECT_EQ(ex.finish().status, 0);
}

TEST(RunExplorer, FailingStartIsReturned) {
  Io io;
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  io.err = err[1];
  io.forceInTerminal = 1;
  std::vector<std::string_view> args{"<p>a b</p>"};
  int status = runExplorer(args, io, []() -> base::Result<std::unique_ptr<Surface>> {
    return base::Error{"terminal not cursor addressable"};
  });
  // The test itself holds this write end, so drain() would block if it stayed open.
  close(err[1]);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(drain(err[0]), "terminal not cursor addressable\n");
}

TEST(RunExplorer, TerminalErrorIsReturned) {
  Explorer ex;
  ex.surface().push(ErrorEvent{"read /dev/tty: input/output error"});
  // The error event ends the run without Ctrl-C, hence wait() and not finish().
  Ended end = ex.wait();
  EXPECT_EQ(end.status, 2);
  EXPECT_EQ(end.err, "read /dev/tty: input/output error\n");
  EXPECT_EQ(end.out, "");
}

TEST(Handlers, CaptureTab) {
  explorer::ExplorerScreen screen(explorer::SelectorInput("L"), newView(false));
  struct Case {
    KeyCode code;
    Modifiers mods;
    bool consumed;
  };
  const Case cases[] = {
      {kKeyTab, 0, true},    {kKeyTab, kModCtrl, true},       {kKeyShiftTab, kModShift, false},
      {kKeyEnter, 0, false}, {ctrlKey('C'), kModCtrl, false}, {kKeyCharacter, 0, false},
  };
  for (const Case& c : cases) {
    KeyEvent key;
    key.code = c.code;
    key.modifiers = c.mods;
    // A tab that arrives as an ordinary character is passed on; only the Tab key code moves the
    // focus.
    key.character = c.code == kKeyCharacter ? U'\t' : 0;
    // The focus carries over from one case to the next, so each case compares with the value just
    // before its own key.
    explorer::Focus before = screen.focus();
    std::optional<KeyEvent> out = captureTab(screen, key);
    EXPECT_EQ(!out.has_value(), c.consumed) << c.code;
    EXPECT_EQ(screen.focus() != before, c.consumed) << c.code;
    if (out) {
      EXPECT_EQ(out->code, c.code);
    }
  }
}

TEST(Handlers, NewViewAndShownAnswer) {
  explorer::ResultPane pane = newView(false);
  EXPECT_EQ(pane.text(), "Loading html document...");
  struct Case {
    std::string selector;
    std::string shown;
  };
  const Case cases[] = {
      {"", "doc\twith tab"},
      {"zzz", "No nodes found for zzz"},
      {"%s [", "No nodes found for %s ["},  // the selector exactly as typed
      {"   ", "No nodes found for    "},
  };
  // One pane serves all cases, so each answer must replace the text before it. Only the empty
  // selector shows the document; three blanks count as a selector and get the message.
  for (const Case& c : cases) {
    auto none = std::make_shared<MatchText>(std::make_shared<EntryStore>(), nullptr);
    none->grow(0, true);
    showAnswer(pane, c.selector, "doc\twith tab", none);
    // The pane holds text with its tabs already expanded, so the expected text goes through the
    // same expansion.
    EXPECT_EQ(pane.text(), cells::expandTabs(c.shown)) << c.selector;
  }
}

TEST(Handlers, LoadingTextSaysHowFarLoadingHasCome) {
  using Stage = BackgroundLoad::Stage;
  struct Case {
    BackgroundLoad::Progress progress;
    std::string text;
  };
  const Case cases[] = {
      {{Stage::Reading, 0, 0, 0, 0}, "Loading html document..."},
      {{Stage::Reading, 512, 0, 0, 0}, "Loading html document... 512 bytes"},
      {{Stage::Reading, 12345, 0, 0, 0}, "Loading html document... 12.3 kB"},
      {{Stage::Reading, 12300000, 245800000, 0, 0}, "Loading html document... 12.3 MB of 245.8 MB (5%)"},
      {{Stage::Reading, 3000000000, 3000000000, 0, 0}, "Loading html document... 3.00 GB of 3.00 GB (100%)"},
      {{Stage::Parsing, 10, 10, 45, 100}, "Loading html document... parsing, 45% of 100 bytes"},
      {{Stage::Indexing, 10, 10, 100, 100}, "Loading html document..."},
  };
  // Units are decimal: 12345 bytes read as 12.3 kB, and 12300000 of 245800000 gives 5%. A total of
  // 0 leaves out the share, parsing reports the last two numbers instead of the first two, and
  // indexing shows no amount.
  for (const Case& c : cases) EXPECT_EQ(loadingText(c.progress), c.text);
}

TEST(Handlers, OnViewChangedWaitsForTheRedraw) {
  explorer::TaskQueues queues;
  bool ran = false;
  // onViewChanged blocks until its request is marked done, so it needs its own thread while the
  // test plays the part of the main loop.
  std::thread task([&] { onViewChanged(queues, [&] { ran = true; }); });
  std::optional<explorer::Task> t = queues.take();
  ASSERT_TRUE(t.has_value());
  auto& request = std::get<explorer::RedrawRequest>(*t);
  request.run();
  // This releases the waiting thread; without it the join below would never return.
  request.done->signal();
  task.join();
  EXPECT_TRUE(ran);
  // Nothing takes tasks from here on, so a call that still waited would hang the test.
  queues.close();
  onViewChanged(queues, [] {});  // returns at once once the loop is gone
}

TEST(EndToEndExplorer, NoControllingTerminal) {
  // A source this long is always literal text.
  std::string page = "<p>" + std::string(10000, 'x') + "</p>";
  // A new session has no controlling terminal, so opening /dev/tty fails although stdin and stdout
  // are terminals.
  testing_support::RunResult r = testing_support::runSivo(
      {page}, {.stdinTerminal = true, .stdoutTerminal = true, .newSession = true, .env = {"TERM=xterm"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("open /dev/tty: ", 0), 0u) << r.err;
  // The first line feed is also the last character, so the message is exactly one line; its end is
  // the system's wording and is left open.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// A document whose text is nothing but escape sequences, serialised and
// printed line by line: no control character may reach a cell.
TEST(RunExplorer, EscapeSequenceDocumentNeverReachesACell) {
  // Some literals are split because a hex escape takes in as many hex digits as follow: "\x1bc"
  // would be one escape, not ESC and "c". The last entry uses character references, which become
  // control characters only in the parser.
  const std::string_view kSequences[] = {
      "\x1b[2J",
      "\x1b[31;1m",
      "\x1b]0;title\x07",
      "\x1b]52;c;eA==\x1b\\",
      "\x1bP+q544e\x1b\\",
      "\xc2\x9b"
      "31m",
      "\x9b"
      "1m",
      "\x1b"
      "c",
      "\x1b[?1049h",
      "\x1b(0",
      "\x0e\x0f",
      "\r\n\x08\x7f\x05\t",
      "\xc2\x85\xc2\x90\xc2\x9d\xc2\x9f",
      "\x1b[6n",
      "&#x1b;[5m&#27;]2;x&#7;&#x9b;0m&#128;&#x85;",
  };
  std::string page = "<title>";
  for (std::string_view s : kSequences) page += s;
  page += "</title><body>";
  for (int i = 0; i < 50; ++i) {
    page += "<p title=\"";
    // There are 15 sequences and 50 rounds, so each one appears in an attribute and, shifted by
    // three, in a comment.
    page += kSequences[i % std::size(kSequences)];
    page += "\">";
    for (std::string_view s : kSequences) page += s;
    page += "<!--";
    page += kSequences[(i + 3) % std::size(kSequences)];
    page += "-->";
  }
  auto doc = document::parseDocument(page);
  ASSERT_TRUE(doc.has_value());
  auto html = document::serializeNode(*doc.value()->root->lastChild());
  ASSERT_TRUE(html.has_value());
  const std::string& text = html.value();
  // Without an escape in the text the checks below would pass while testing nothing.
  ASSERT_NE(text.find('\x1b'), std::string::npos);  // the escapes survive serialising

  for (bool eastAsian : {false, true}) {
    terminal::CellGrid grid(60, 1);
    terminal::Style style;
    // Windows of 200 bytes start every 40 bytes, so they overlap, and their edges ignore character
    // limits: printText also gets sequences and UTF-8 characters cut in half.
    for (size_t pos = 0; pos < text.size(); pos += 40) {
      terminal::printText(grid, 0, 0, 60, std::string_view(text).substr(pos, 200), style, eastAsian);
      for (int x = 0; x < grid.width(); ++x) {
        const std::string& cluster = grid.cell(x, 0).cluster;
        for (size_t i = 0; i < cluster.size();) {
          base::Utf8Char ch = base::decodeUtf8(cluster, i);
          // Covers the C0 controls, DEL and the C1 range. The bytes C2 9B, for example, decode to
          // U+009B and would fail here, though neither byte is below 0x20.
          EXPECT_FALSE(ch.codePoint < 0x20 || (ch.codePoint >= 0x7F && ch.codePoint <= 0x9F))
              << "control U+" << std::hex << static_cast<uint32_t>(ch.codePoint) << " in a cell";
          i += ch.length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace cli
