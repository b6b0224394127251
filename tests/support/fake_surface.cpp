/*
 * Stands in for a real terminal, so that one thread can run the code under test while another
 * feeds it events and checks what it drew. One mutex guards the grid, the event queue and the
 * counters, and one condition variable wakes both the reader of events and the tests waiting for a
 * frame. After end(), draws do nothing and waitEvent returns nothing.
 */
#include "support/fake_surface.hpp"

#include "support/grid_lines.hpp"

namespace testing_support {

namespace {

constexpr std::chrono::seconds kGiveUp{20};

}  // namespace

FakeSurface::FakeSurface(int width, int height, bool eastAsian) : grid_(width, height), eastAsian_(eastAsian) {}

terminal::Point FakeSurface::size() const {
  std::lock_guard lock(mutex_);
  return terminal::Point{grid_.width(), grid_.height()};
}

// Runs `paint` with the mutex held, so `paint` must not call back into this surface. The ended
// state is tested before the error, so a draw after end() succeeds without painting or counting a
// frame, even after failDraws.
base::Result<void> FakeSurface::draw(const std::function<void(terminal::CellGrid&)>& paint) {
  std::lock_guard lock(mutex_);
  if (ended_) return {};
  if (drawError_) return base::Error{*drawError_};
  paint(grid_);
  ++frames_;
  // Event readers and frame waiters share this variable, so waking just one thread could wake the
  // wrong one.
  changed_.notify_all();
  return {};
}

std::optional<terminal::TermEvent> FakeSurface::waitEvent() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_ || !events_.empty(); });
  // Ending wins over queued events: those still in the queue are not delivered.
  if (ended_) return std::nullopt;
  terminal::TermEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void FakeSurface::end() {
  std::lock_guard lock(mutex_);
  if (!ended_) ++ends_;
  ended_ = true;
  changed_.notify_all();
}

void FakeSurface::push(terminal::TermEvent event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  changed_.notify_all();
}

void FakeSurface::type(std::u32string_view text) {
  for (char32_t c : text) {
    terminal::KeyEvent key;
    key.code = terminal::kKeyCharacter;
    key.character = c;
    push(key);
  }
}

void FakeSurface::press(terminal::KeyCode code, terminal::Modifiers modifiers) {
  terminal::KeyEvent key;
  key.code = code;
  key.modifiers = modifiers;
  push(key);
}

void FakeSurface::resize(int width, int height) {
  // The grid and the event change under one lock, so whoever receives the event already sees the
  // new size.
  std::lock_guard lock(mutex_);
  grid_.resize(width, height);
  events_.push_back(terminal::ResizeEvent{width, height});
  changed_.notify_all();
}

void FakeSurface::failDraws(std::string message) {
  std::lock_guard lock(mutex_);
  drawError_ = std::move(message);
}

bool FakeSurface::waitUntil(const std::function<bool(const terminal::CellGrid&)>& ready) {
  std::unique_lock lock(mutex_);
  // `ready` runs with the mutex held, so it must use the grid it is given and not call grid() or
  // frames().
  return changed_.wait_for(lock, kGiveUp, [&] { return ready(grid_); });
}

bool FakeSurface::waitForLines(const std::vector<std::string>& lines) {
  return waitUntil([&](const terminal::CellGrid& g) { return gridLines(g) == lines; });
}

bool FakeSurface::waitForFrames(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kGiveUp, [&] { return frames_ >= count; });
}

terminal::CellGrid FakeSurface::grid() const {
  std::lock_guard lock(mutex_);
  return grid_;
}

int FakeSurface::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

int FakeSurface::ends() const {
  std::lock_guard lock(mutex_);
  return ends_;
}

namespace {

class BorrowedSurface final : public terminal::Surface {
 public:
  // Keeps only a reference: `target` must outlive this object, and destroying this object does not
  // end it.
  explicit BorrowedSurface(terminal::Surface& target) : target_(target) {}
  terminal::Point size() const override { return target_.size(); }
  bool eastAsian() const override { return target_.eastAsian(); }
  base::Result<void> draw(const std::function<void(terminal::CellGrid&)>& paint) override {
    return target_.draw(paint);
  }
  std::optional<terminal::TermEvent> waitEvent() override { return target_.waitEvent(); }
  void end() override { target_.end(); }

 private:
  terminal::Surface& target_;
};

}  // namespace

std::unique_ptr<terminal::Surface> borrowSurface(terminal::Surface& target) {
  return std::make_unique<BorrowedSurface>(target);
}

}  // namespace testing_support
