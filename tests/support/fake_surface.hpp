#pragma once
// An in-memory terminal for tests of the explorer: a CellGrid to draw into
// and a queue of events that the test feeds.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "terminal/screen.hpp"

namespace testing_support {

class FakeSurface final : public terminal::Surface {
 public:
  FakeSurface(int width, int height, bool eastAsian = false);

  terminal::Point size() const override;
  bool eastAsian() const override { return eastAsian_; }
  base::Result<void> draw(const std::function<void(terminal::CellGrid&)>& paint) override;
  std::optional<terminal::TermEvent> waitEvent() override;
  void end() override;

  // Queues an event for waitEvent.
  void push(terminal::TermEvent event);
  // Queues one key event per code point of `text` (character keys).
  void type(std::u32string_view text);
  // Queues a key with `code` and `modifiers`.
  void press(terminal::KeyCode code, terminal::Modifiers modifiers = 0);
  // Changes the size as a window-size change does: resizes the grid and
  // queues a resize event.
  void resize(int width, int height);
  // Makes every later draw fail with `message`.
  void failDraws(std::string message);

  // Waits until `ready` holds for the grid (checked after every frame and
  // once at the start) or, after a long time, gives up; returns whether it
  // held. Not a timing assertion: the long limit only keeps a broken run
  // from hanging.
  bool waitUntil(const std::function<bool(const terminal::CellGrid&)>& ready);
  // Waits until the screen's lines equal `lines`; returns whether they did.
  bool waitForLines(const std::vector<std::string>& lines);
  // Waits until `count` frames have been drawn.
  bool waitForFrames(int count);

  // A copy of the grid, the number of frames drawn and of effective end()
  // calls (only the first has an effect).
  terminal::CellGrid grid() const;
  int frames() const;
  int ends() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  terminal::CellGrid grid_;
  bool eastAsian_;
  std::deque<terminal::TermEvent> events_;
  std::optional<std::string> drawError_;
  int frames_ = 0;
  int ends_ = 0;
  bool ended_ = false;
};

// A surface that forwards every call to `target`, which the caller keeps (so
// a test can look at it after the explorer that owned the handle is gone).
std::unique_ptr<terminal::Surface> borrowSurface(terminal::Surface& target);

}  // namespace testing_support
