/*
 * Runs an explorer screen on the thread that calls run(), which draws once, starts a poller thread
 * and then serves one task at a time. The poller turns terminal input into events on a bounded
 * queue; redraw requests wait in a second one, and events are taken first. Drawing and stopping
 * hold surfaceLock_ exclusively, and a null surface_ marks the run as stopped. The poller answers
 * a stop with an end event, which ends the loop.
 */
#include "explorer/event_loop.hpp"

#include <new>
#include <type_traits>
#include <utility>

#include "base/thread.hpp"

namespace explorer {

void Completion::signal() {
  {
    // The flag changes under the mutex, so a waiter cannot test it, miss the notification and then
    // sleep for good.
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
}

void Completion::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return done_; });
}

// With capacity 0 a post would never find room and would block until close(), so it counts as 1.
TaskQueues::TaskQueues(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

// Blocks while the given queue is full; each queue has capacity_ places of its own. False means
// the queues are closed: the item was not queued, and a refused request's done is not signalled
// here.
template <typename T>
bool TaskQueues::post(std::deque<T>& queue, std::condition_variable& space, T item) {
  std::unique_lock lock(mutex_);
  space.wait(lock, [&] { return closed_ || queue.size() < capacity_; });
  if (closed_) return false;
  queue.push_back(std::move(item));
  lock.unlock();
  ready_.notify_one();
  return true;
}

bool TaskQueues::postEvent(LoopEvent event) { return post(events_, eventSpace_, std::move(event)); }

bool TaskQueues::postRedraw(RedrawRequest request) { return post(updates_, updateSpace_, std::move(request)); }

// Waits without limit when there is no deadline. Queued work wins over a deadline that has passed,
// since wait_until tests the predicate before giving up; closing wins over both.
std::optional<Task> TaskQueues::take(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  auto ready = [&] { return closed_ || !events_.empty() || !updates_.empty(); };
  if (!deadline) {
    ready_.wait(lock, ready);
  } else if (!ready_.wait_until(lock, *deadline, ready)) {
    return Task(DeadlinePassed{});
  }
  if (closed_) return std::nullopt;
  if (!events_.empty()) {
    LoopEvent event = std::move(events_.front());
    events_.pop_front();
    lock.unlock();
    eventSpace_.notify_one();
    return std::visit([](auto&& e) -> Task { return Task(std::move(e)); }, std::move(event));
  }
  RedrawRequest request = std::move(updates_.front());
  updates_.pop_front();
  lock.unlock();
  updateSpace_.notify_one();
  return Task(std::move(request));
}

void TaskQueues::close() {
  std::deque<RedrawRequest> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Swapped out so that the waiting tasks are signalled after the mutex is released.
    dropped.swap(updates_);
    events_.clear();
  }
  ready_.notify_all();
  eventSpace_.notify_all();
  updateSpace_.notify_all();
  for (RedrawRequest& r : dropped) {
    if (r.done) r.done->signal();
  }
}

size_t TaskQueues::eventCount() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

size_t TaskQueues::redrawCount() const {
  std::lock_guard lock(mutex_);
  return updates_.size();
}

EventLoop::EventLoop(ExplorerScreen& screen, terminal::Surface& surface, KeyFilter filter)
    : screen_(screen),
      filter_(std::move(filter)),
      queues_(std::make_shared<TaskQueues>()),
      surface_(&surface),
      device_(&surface) {}

EventLoop::~EventLoop() {
  // Closing frees a poller blocked on a full event queue, and stop() ends its wait for input;
  // without both the join could hang.
  queues_->close();
  if (poller_.joinable()) {
    stop();
    poller_.join();
  }
}

void EventLoop::redraw() {
  std::unique_lock lock(surfaceLock_);
  redrawLocked(false);
}

// The caller holds surfaceLock_ exclusively, as a failed draw clears surface_.
void EventLoop::redrawLocked(bool clearFirst) {
  if (surface_ == nullptr) return;
  base::Result<void> drawn = surface_->draw([&](terminal::CellGrid& grid) {
    if (clearFirst) grid.clear();
    screen_.draw(grid);
  });
  if (!drawn) {
    // The terminal can no longer be written: end the run with that error.
    if (!error_) error_ = drawn.error();
    surface_->end();
    surface_ = nullptr;
  }
}

void EventLoop::stop() {
  std::unique_lock lock(surfaceLock_);
  if (surface_ == nullptr) return;
  surface_->end();
  surface_ = nullptr;
}

void EventLoop::poll() {
  while (true) {
    {
      std::shared_lock lock(surfaceLock_);
      if (surface_ == nullptr) break;
    }
    // The device stays valid after stop(): ending it makes this wait return
    // nothing at once.
    std::optional<terminal::TermEvent> event = device_->waitEvent();
    if (!event) break;
    if (!queues_->postEvent(LoopEvent(std::move(*event)))) return;
  }
  queues_->postEvent(LoopEvent(EndEvent{}));
}

base::Result<void> EventLoop::run() {
  redraw();
  base::Result<std::thread> poller = base::startThread([this] { poll(); });
  if (!poller) {
    stop();
    queues_->close();
    return poller.error();
  }
  poller_ = std::move(poller.value());
  try {
    while (true) {
      std::optional<Task> task = queues_->take(nextDeadline());
      if (!task || std::holds_alternative<EndEvent>(*task)) break;
      if (auto* request = std::get_if<RedrawRequest>(&*task)) {
        if (request->run) request->run();
        if (request->done) request->done->signal();
      } else if (auto* event = std::get_if<terminal::TermEvent>(&*task)) {
        handleEvent(*event);
      }
      // Checked after each task, not just after a passed deadline, so a steady flow of events
      // cannot hold the timers back.
      runDueTimers();
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out in a query or a frame: the terminal is given back and
    // the tasks are ended before the failure goes up to the caller.
    stop();
    queues_->close();
    poller_.join();
    throw;
  }
  poller_.join();
  // Requests still queued are never served; their waiting tasks are let go.
  queues_->close();
  if (error_) return *error_;
  return {};
}

std::optional<std::chrono::steady_clock::time_point> EventLoop::nextDeadline() const {
  std::optional<std::chrono::steady_clock::time_point> next = timerDue_;
  if (repeat_ && (!next || repeatDue_ < *next)) next = repeatDue_;
  return next;
}

void EventLoop::runDueTimers() {
  const auto now = std::chrono::steady_clock::now();
  if (repeat_ && repeatDue_ <= now) {
    const terminal::ResizeEvent resize = *repeat_;
    repeat_.reset();
    handleEvent(terminal::TermEvent(resize));
  }
  if (timerDue_ && *timerDue_ <= now) {
    // Cleared before the callback, so a due time set during it is kept.
    timerDue_.reset();
    {
      std::shared_lock lock(surfaceLock_);
      if (surface_ == nullptr) return;
    }
    if (onTimer_) onTimer_();
    redraw();
  }
}

void EventLoop::handleEvent(const terminal::TermEvent& event) {
  {
    // Released before the branches below, because redraw() and stop() take the same lock
    // exclusively and would deadlock.
    std::shared_lock lock(surfaceLock_);
    // After the stop, events are only drained until the end event.
    if (surface_ == nullptr) return;
  }
  if (const auto* key = std::get_if<terminal::KeyEvent>(&event)) {
    std::optional<terminal::KeyEvent> passed = filter_ ? filter_(*key) : std::optional(*key);
    if (!passed) {
      redraw();
      return;
    }
    // Tested on the filter's result, so a filter can swallow Ctrl+C.
    if (passed->code == terminal::ctrlKey('C')) {
      stop();
      return;
    }
    screen_.deliverKey(*passed);
    redraw();
  } else if (const auto* resize = std::get_if<terminal::ResizeEvent>(&event)) {
    handleResize(*resize);
  } else if (const auto* error = std::get_if<terminal::ErrorEvent>(&event)) {
    if (!error_) error_ = base::Error{error->message};
    stop();
  }
  // Bracketed-paste markers are not used.
}

// If kResizeRepeat were 100 ms, resizes at 0, 40 and 80 ms would each draw at once, the last two
// setting repeatDue_ to 140 and then 180. The repeat at 180 comes a full 100 ms after lastResize_,
// so it draws once more and schedules nothing further.
void EventLoop::handleResize(const terminal::ResizeEvent& resize) {
  const auto now = std::chrono::steady_clock::now();
  if (lastResize_ && now - *lastResize_ < kResizeRepeat) {
    // Within a burst: draw this size now and once more after the burst.
    repeat_ = resize;
    repeatDue_ = now + kResizeRepeat;
  }
  lastResize_ = now;
  std::unique_lock lock(surfaceLock_);
  redrawLocked(true);
}

}  // namespace explorer
