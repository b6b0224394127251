#include "explorer/event_loop.hpp"

#include <new>
#include <type_traits>
#include <utility>

namespace explorer {

void Completion::signal() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
}

void Completion::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return done_; });
}

TaskQueues::TaskQueues(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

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

std::optional<Task> TaskQueues::take() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !events_.empty() || !updates_.empty(); });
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

ResizeRepeater::ResizeRepeater(std::shared_ptr<TaskQueues> queues)
    : queues_(std::move(queues)), thread_([this] { runTimer(); }) {}

ResizeRepeater::~ResizeRepeater() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ResizeRepeater::schedule(terminal::ResizeEvent event, std::chrono::steady_clock::duration delay) {
  {
    std::lock_guard lock(mutex_);
    pending_ = event;
    due_ = std::chrono::steady_clock::now() + delay;
  }
  cv_.notify_all();
}

void ResizeRepeater::runTimer() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!pending_) {
      cv_.wait(lock);
    } else if (std::chrono::steady_clock::now() < due_) {
      cv_.wait_until(lock, due_);
    } else {
      terminal::ResizeEvent event = *pending_;
      pending_.reset();
      lock.unlock();
      // Made in place: g++ 12 under AddressSanitizer takes moving a TermEvent
      // temporary into the LoopEvent for a read of an ErrorEvent's string.
      queues_->postEvent(LoopEvent(std::in_place_type<terminal::TermEvent>, event));
      lock.lock();
    }
  }
}

EventLoop::EventLoop(ExplorerScreen& screen, terminal::Surface& surface, KeyFilter filter)
    : screen_(screen),
      filter_(std::move(filter)),
      queues_(std::make_shared<TaskQueues>()),
      surface_(&surface),
      device_(&surface) {}

EventLoop::~EventLoop() {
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
  repeater_ = std::make_unique<ResizeRepeater>(queues_);
  redraw();
  poller_ = std::thread([this] { poll(); });
  try {
    while (true) {
      std::optional<Task> task = queues_->take();
      if (!task || std::holds_alternative<EndEvent>(*task)) break;
      if (auto* request = std::get_if<RedrawRequest>(&*task)) {
        if (request->run) request->run();
        if (request->done) request->done->signal();
        continue;
      }
      handleEvent(std::get<terminal::TermEvent>(*task));
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out in a query or a frame: the terminal is given back and
    // the tasks are ended before the failure goes up to the caller.
    stop();
    queues_->close();
    poller_.join();
    repeater_.reset();
    throw;
  }
  poller_.join();
  // Requests still queued are never served; their waiting tasks are let go.
  queues_->close();
  repeater_.reset();
  if (error_) return *error_;
  return {};
}

void EventLoop::handleEvent(const terminal::TermEvent& event) {
  {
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
    if (passed->code == terminal::ctrlKey('C')) {
      stop();
      return;
    }
    screen_.deliverKey(*passed);
    redraw();
  } else if (const auto* resize = std::get_if<terminal::ResizeEvent>(&event)) {
    const auto now = std::chrono::steady_clock::now();
    if (lastResize_ && now - *lastResize_ < kResizeRepeat) {
      // Within a burst: draw this size now and once more after the burst.
      repeater_->schedule(*resize, kResizeRepeat);
    }
    lastResize_ = now;
    std::unique_lock lock(surfaceLock_);
    redrawLocked(true);
  } else if (const auto* error = std::get_if<terminal::ErrorEvent>(&event)) {
    if (!error_) error_ = base::Error{error->message};
    stop();
  }
  // Bracketed-paste markers are not used.
}

}  // namespace explorer
