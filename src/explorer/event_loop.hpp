#pragma once
// The explorer's event loop: one thread that does all widget work and every
// redraw. Terminal events arrive through the event queue (from the poller
// thread), redraw requests and other work for the loop through the update
// queue (from the task that ResultPane runs after a replacement of its text,
// and from the threads that load the document and run queries); both hold
// 100 entries. The loop's own timers (the repeat of a resize after a burst,
// and one timer its owner sets) fire while it waits for work.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <variant>

#include "base/error.hpp"
#include "explorer/explorer_screen.hpp"
#include "terminal/events.hpp"
#include "terminal/screen.hpp"

namespace explorer {

// The capacity of the event queue and of the update queue.
inline constexpr size_t kQueueCapacity = 100;

// How long after a resize redraw a further resize is repeated.
inline constexpr std::chrono::milliseconds kResizeRepeat{50};

// A signal that carries no value: sent once by the event loop after it has
// carried out a redraw request, or cancelled when the loop ends first.
class Completion {
 public:
  // Marks the request as carried out (or dropped) and wakes the waiter.
  void signal();
  // Blocks until signal() has been called.
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

// A function to run on the event loop, and the signal sent once it has run.
struct RedrawRequest {
  std::function<void()> run;
  std::shared_ptr<Completion> done;
};

// Posted by the poller once the terminal has no more events.
struct EndEvent {};

// What the event queue holds.
using LoopEvent = std::variant<terminal::TermEvent, EndEvent>;

// Returned by a wait with a deadline that passed before any work came.
struct DeadlinePassed {};

// One unit of work for the event loop.
using Task = std::variant<terminal::TermEvent, EndEvent, RedrawRequest, DeadlinePassed>;

// The event queue and the update queue, shared between the event loop and
// the threads that post to it (held by shared_ptr, so a posting thread may
// outlive the loop). Thread-safe.
class TaskQueues {
 public:
  explicit TaskQueues(size_t capacity = kQueueCapacity);

  // Appends an event, waiting while the event queue is full. Returns false
  // (and drops the event) once the queues are closed.
  bool postEvent(LoopEvent event);

  // Appends a redraw request, waiting while the update queue is full. Returns
  // false (and drops the request) once the queues are closed.
  bool postRedraw(RedrawRequest request);

  // Waits until an event or a request is ready and takes it (events first
  // when both are), or until `deadline`, when given, has passed
  // (DeadlinePassed). Returns nothing once the queues are closed.
  std::optional<Task> take(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  // Closes both queues: waiting posters return false, queued requests are
  // dropped and their completion signals sent, so no poster waits forever.
  void close();

  // Entries queued now (for tests).
  size_t eventCount() const;
  size_t redrawCount() const;

 private:
  // Waits for room in `queue` (guarded by `space`), then adds `item`;
  // false once closed.
  template <typename T>
  bool post(std::deque<T>& queue, std::condition_variable& space, T item);

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable eventSpace_;
  std::condition_variable updateSpace_;
  std::deque<LoopEvent> events_;
  std::deque<RedrawRequest> updates_;
  bool closed_ = false;
};

// The application-level key filter: returns the key to deliver to the
// focused widget, or nothing when the filter consumed it.
using KeyFilter = std::function<std::optional<terminal::KeyEvent>(const terminal::KeyEvent&)>;

// Runs the explorer on an open surface. Not copyable: the poller thread and
// the redraw requests refer to it.
class EventLoop {
 public:
  // `screen` and `surface` must outlive the loop. Until run() is called the
  // loop is only built; `filter` is applied to every key before delivery.
  EventLoop(ExplorerScreen& screen, terminal::Surface& surface, KeyFilter filter);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The queues, for the tasks that post redraw requests.
  std::shared_ptr<TaskQueues> queues() const { return queues_; }

  // Redraws the layout onto the surface; does nothing once stopped. Call on
  // the loop's thread only (or before run()).
  void redraw();

  // Redraws once, starts the poller and handles tasks until the end event:
  // resizes clear the screen and redraw (and repeat 50 ms after a burst),
  // keys go through the filter to the focused widget and are followed by a
  // redraw, Ctrl-C and terminal errors stop the surface, redraw requests run
  // and are signalled, the owner's timer runs its handler and redraws.
  // Returns the terminal error that ended the loop, if any, or the failure
  // to start the poller thread ("cannot start a thread: ..."). Memory
  // running out in a task ends the surface and the poller, then
  // std::bad_alloc goes on to the caller. Call once.
  base::Result<void> run();

  // Sets the handler of the owner's timer, run on the loop's thread when the
  // time set by setTimer has come; a redraw follows it.
  void setTimerHandler(std::function<void()> handler) { onTimer_ = std::move(handler); }
  // Sets the owner's timer to `due` (replacing any earlier time), or clears
  // it. Call on the loop's thread only (or before run()).
  void setTimer(std::optional<std::chrono::steady_clock::time_point> due) { timerDue_ = due; }

  // Ends the surface and marks it gone (idempotent); the poller then posts
  // the end event. Call on the loop's thread only.
  void stop();

 private:
  void handleEvent(const terminal::TermEvent& event);
  void handleResize(const terminal::ResizeEvent& resize);
  void redrawLocked(bool clearFirst);
  void poll();
  // The earliest of the loop's timers, if any is set.
  std::optional<std::chrono::steady_clock::time_point> nextDeadline() const;
  // Runs the timers whose time has come.
  void runDueTimers();

  ExplorerScreen& screen_;
  KeyFilter filter_;
  std::shared_ptr<TaskQueues> queues_;
  // The screen handle; null once stopped. Redraws and stopping take the lock
  // exclusively, the poller in shared mode.
  std::shared_mutex surfaceLock_;
  terminal::Surface* surface_;
  // The same surface, kept after the stop for the poller's last wait.
  terminal::Surface* const device_;
  std::optional<base::Error> error_;
  std::optional<std::chrono::steady_clock::time_point> lastResize_;
  // The resize to draw once more after a burst, and when.
  std::optional<terminal::ResizeEvent> repeat_;
  std::chrono::steady_clock::time_point repeatDue_;
  std::function<void()> onTimer_;
  std::optional<std::chrono::steady_clock::time_point> timerDue_;
  std::thread poller_;
};

}  // namespace explorer
