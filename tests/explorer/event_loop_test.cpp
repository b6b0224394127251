#include "explorer/event_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_surface.hpp"
#include "support/grid_lines.hpp"

namespace explorer {
namespace {

using testing_support::FakeSurface;
using testing_support::gridLines;
using testing_support::Lines;
using namespace terminal;

// The explorer's screen and loop on a fake surface, the loop running in a
// thread of its own. The field's change handler shows "got " and the text in
// the pane (the document again for an empty text); the pane's change handler
// posts a redraw request and waits for it, as the explorer's does.
class Harness {
 public:
  Harness(int width, int height, std::string document = "doc line 1\ndoc line 2")
      : surface(width, height),
        document_(std::move(document)),
        screen_(SelectorInput("Sel:"), ResultPane()),
        loop_(screen_, surface, [this](const KeyEvent& key) -> std::optional<KeyEvent> {
          if (key.code != kKeyTab) return key;
          screen_.toggleFocus();
          return std::nullopt;
        }) {
    screen_.pane().replaceText(document_);
    screen_.input().setChangeHandler(
        [this](const std::string& text) { screen_.pane().replaceText(text.empty() ? document_ : "got " + text); });
    std::shared_ptr<TaskQueues> queues = loop_.queues();
    EventLoop* loop = &loop_;
    EXPECT_TRUE(screen_.pane()
                    .setChangeHandler([queues, loop] {
                      auto done = std::make_shared<Completion>();
                      if (!queues->postRedraw(RedrawRequest{[loop] { loop->redraw(); }, done})) return;
                      done->wait();
                      ++served;
                    })
                    .has_value());
    runner_ = std::thread([this] { result_ = loop_.run(); });
  }

  ~Harness() {
    if (runner_.joinable()) {
      surface.press(ctrlKey('C'), kModCtrl);
      runner_.join();
    }
  }

  // Waits for the loop to end and returns its result.
  base::Result<void> finish() {
    runner_.join();
    return result_;
  }

  ExplorerScreen& screen() { return screen_; }

  FakeSurface surface;
  static inline std::atomic<int> served{0};

 private:
  std::string document_;
  ExplorerScreen screen_;
  EventLoop loop_;
  base::Result<void> result_;
  std::thread runner_;
};

TEST(EventLoop, DrawsAtStartAndEndsOnCtrlC) {
  Harness h(12, 6);
  EXPECT_TRUE(h.surface.waitForLines({
      "┌──────────┐",
      "│Sel:      │",
      "├──────────┤",
      "│doc line 1│",
      "│doc line 2│",
      "└──────────┘",
  }));
  h.surface.press(ctrlKey('C'), kModCtrl);
  h.surface.type(U"x");  // after the stop: never handled
  base::Result<void> r = h.finish();
  EXPECT_TRUE(r.has_value());
  EXPECT_EQ(h.surface.ends(), 1);
  EXPECT_EQ(h.screen().input().text(), "");
}

TEST(EventLoop, EveryKeyIsFollowedByARedraw) {
  Harness h(12, 6);
  ASSERT_TRUE(h.surface.waitForFrames(1));
  const int before = h.surface.frames();
  h.surface.press(kKeyEnter);
  h.surface.press(kKeyEscape);
  h.surface.press(kKeyLeft);
  h.surface.press(kKeyShiftTab);
  EXPECT_TRUE(h.surface.waitForFrames(before + 4));
  EXPECT_EQ(h.screen().input().text(), "");
  EXPECT_EQ(h.screen().focus(), Focus::Input);  // Shift-Tab is not consumed
}

TEST(EventLoop, EditsRunTheHandlerAndServeRedrawRequests) {
  Harness h(12, 6);
  ASSERT_TRUE(h.surface.waitForFrames(1));
  const int before = h.surface.frames();
  const int servedBefore = Harness::served;
  h.surface.type(U"ab");
  EXPECT_TRUE(h.surface.waitForLines({
      "┌──────────┐",
      "│Sel:ab    │",
      "├──────────┤",
      "│got ab    │",
      "│          │",
      "└──────────┘",
  }));
  // Two keys and two served requests: four frames.
  EXPECT_TRUE(h.surface.waitForFrames(before + 4));
  h.surface.press(kKeyBackspace127);
  h.surface.press(kKeyBackspace);
  EXPECT_TRUE(h.surface.waitUntil([](const CellGrid& g) { return gridLines(g)[3] == "│doc line 1│"; }));
  // The requests are posted from threads of their own and may come after
  // the key's own frame (under load, well after it): wait for them, as
  // requests still queued when the loop ends are never served.
  for (int i = 0; i < 1000 && Harness::served - servedBefore < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(Harness::served - servedBefore, 2);
  h.surface.press(ctrlKey('C'), kModCtrl);
  EXPECT_TRUE(h.finish().has_value());
}

TEST(EventLoop, TabMovesTheFocus) {
  Harness h(12, 6, "0\n1\n2\n3\n4\n5");
  ASSERT_TRUE(h.surface.waitForFrames(1));
  EXPECT_EQ(h.surface.grid().cursor(), (Point{5, 1}));
  h.surface.press(kKeyTab);
  h.surface.type(U"jj");
  EXPECT_TRUE(h.surface.waitUntil([](const CellGrid& g) { return gridLines(g)[3] == "│2         │"; }));
  EXPECT_FALSE(h.surface.grid().cursor().has_value());
  h.surface.press(kKeyTab);
  h.surface.type(U"k");
  EXPECT_TRUE(h.surface.waitUntil([](const CellGrid& g) { return gridLines(g)[1] == "│Sel:k     │"; }));
  EXPECT_EQ(h.surface.grid().cursor(), (Point{6, 1}));
}

TEST(EventLoop, ResizeRedrawsTheNewLayout) {
  Harness h(12, 6);
  ASSERT_TRUE(h.surface.waitForFrames(1));
  h.surface.resize(8, 4);
  EXPECT_TRUE(h.surface.waitForLines({
      "┌──────┐",
      "│Sel:  │",
      "└──────┘",
      "        ",
  }));
  // The pane is not drawn: with the focus there, keys are dropped.
  const int before = h.surface.frames();
  h.surface.press(kKeyTab);
  h.surface.press(kKeyEnd);
  ASSERT_TRUE(h.surface.waitForFrames(before + 2));
  h.surface.resize(8, 5);
  EXPECT_TRUE(h.surface.waitForLines({
      "┌──────┐",
      "│Sel:  │",
      "├──────┤",
      "│doc li│",
      "└──────┘",
  }));
  EXPECT_FALSE(h.screen().pane().followEnd());
}

TEST(EventLoop, ResizeBurstIsDrawnOnceMoreAfterward) {
  Harness h(12, 6);
  ASSERT_TRUE(h.surface.waitForFrames(1));
  const int before = h.surface.frames();
  // A burst of five: each is drawn at once, and the last is repeated after
  // the burst (at least two of them are handled within 50 ms of each other).
  for (int w = 13; w <= 17; ++w) h.surface.resize(w, 7);
  EXPECT_TRUE(h.surface.waitForFrames(before + 6));
  EXPECT_EQ(gridLines(h.surface.grid())[0], "┌───────────────┐");
}

TEST(EventLoop, TerminalErrorEndsTheLoopWithIt) {
  Harness h(12, 6);
  h.surface.push(ErrorEvent{"read /dev/tty: input/output error"});
  base::Result<void> r = h.finish();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "read /dev/tty: input/output error");
  EXPECT_EQ(h.surface.ends(), 1);
}

TEST(EventLoop, FailedDrawEndsTheLoopWithIt) {
  Harness h(12, 6);
  ASSERT_TRUE(h.surface.waitForFrames(1));
  h.surface.failDraws("write failed");
  h.surface.type(U"a");
  base::Result<void> r = h.finish();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "write failed");
}

TEST(TaskQueues, BoundedAndClosable) {
  TaskQueues queues(2);
  // Events made in place (g++ 12 under AddressSanitizer takes moving a
  // TermEvent temporary for a read of an ErrorEvent's string).
  EXPECT_TRUE(queues.postEvent(LoopEvent(std::in_place_type<TermEvent>, ResizeEvent{1, 1})));
  EXPECT_TRUE(queues.postEvent(LoopEvent(std::in_place_type<TermEvent>, ResizeEvent{2, 2})));
  std::atomic<bool> thirdPosted{false};
  std::thread poster([&] {
    queues.postEvent(LoopEvent(std::in_place_type<TermEvent>, ResizeEvent{3, 3}));
    thirdPosted = true;
  });
  // The third waits for room; taking one in order lets it in.
  std::optional<Task> first = queues.take();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::get<ResizeEvent>(std::get<TermEvent>(*first)).width, 1);
  poster.join();
  EXPECT_TRUE(thirdPosted);
  EXPECT_EQ(queues.eventCount(), 2u);

  // Closing releases waiting posters and the waiters of dropped requests.
  auto done1 = std::make_shared<Completion>();
  auto done2 = std::make_shared<Completion>();
  EXPECT_TRUE(queues.postRedraw(RedrawRequest{[] {}, done1}));
  EXPECT_TRUE(queues.postRedraw(RedrawRequest{[] {}, done2}));
  std::atomic<bool> refused{false};
  std::thread blocked([&] { refused = !queues.postRedraw(RedrawRequest{[] {}, std::make_shared<Completion>()}); });
  queues.close();
  blocked.join();
  EXPECT_TRUE(refused);
  done1->wait();
  done2->wait();
  EXPECT_FALSE(queues.take().has_value());
  EXPECT_FALSE(queues.postEvent(LoopEvent(EndEvent{})));
}

}  // namespace
}  // namespace explorer
