/*
 * Runs searches one after another on a single thread, fed through a one-slot mailbox. request()
 * overwrites the slot, raises the stop flag and wakes run(), which empties the slot, lowers the
 * flag and calls search(). Slot and flag change together under the mutex, while search() polls the
 * flag without it. Answers leave through the deliver callback, numbered so that the receiver can
 * drop a late one.
 */
#include "main/query_worker.hpp"

#include <chrono>
#include <new>
#include <vector>

#include "base/thread.hpp"

namespace cli {

namespace {

// Entries the search is asked for at a time.
constexpr size_t kStep = 4096;
// While a search goes on, its answer is handed on about this often.
constexpr auto kStepEvery = std::chrono::milliseconds(100);

}  // namespace

QueryWorker::QueryWorker(Deliver deliver, StepHook afterStep)
    : deliver_(std::move(deliver)), afterStep_(std::move(afterStep)) {}

base::Result<std::unique_ptr<QueryWorker>> QueryWorker::start(Deliver deliver, StepHook afterStep) {
  std::unique_ptr<QueryWorker> worker(new QueryWorker(std::move(deliver), std::move(afterStep)));
  // The thread keeps a raw pointer, which stays good because the object lives on the heap and only
  // the unique_ptr moves.
  base::Result<std::thread> thread = base::startThread([w = worker.get()] { w->run(); });
  if (!thread) return thread.error();
  worker->thread_ = std::move(thread.value());
  return worker;
}

QueryWorker::~QueryWorker() {
  {
    // Without the lock, quit_ could be set between the thread's test and its sleep; the wake-up
    // would be lost and join() would hang.
    std::lock_guard lock(mutex_);
    quit_ = true;
    pending_.reset();
    stop_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t QueryWorker::request(std::string selector, const document::DocNode* root,
                              const selector::DocumentIndex* index, size_t firstScreen) {
  uint64_t number;
  {
    std::lock_guard lock(mutex_);
    number = ++last_;
    pending_ = Request{number, std::move(selector), root, index, firstScreen};
    stop_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_all();
  return number;
}

void QueryWorker::cancel() {
  std::lock_guard lock(mutex_);
  ++last_;
  pending_.reset();
  stop_.store(true, std::memory_order_relaxed);
}

void QueryWorker::run() {
  for (;;) {
    Request next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || pending_.has_value(); });
      if (quit_) return;
      next = std::move(*pending_);
      pending_.reset();
      // Lowered under the same lock that took the request, so the stop raised by a newer request
      // can't be wiped out.
      stop_.store(false, std::memory_order_relaxed);
    }
    try {
      search(next);
    } catch (const std::bad_alloc&) {
      // The loop ends the explorer with the failure; what the search held is
      // given back on the way out.
      Answer failed;
      failed.request = next.number;
      failed.complete = true;
      failed.outOfMemory = true;
      try {
        deliver_(std::move(failed));
      } catch (const std::bad_alloc&) {
        // Not even the news fits: the next request finds memory again, or
        // the loop runs out itself.
      }
    }
  }
}

void QueryWorker::search(const Request& request) {
  using Clock = std::chrono::steady_clock;
  auto entries = std::make_shared<EntryStore>();
  selector::Search search(request.root, request.selector, request.index);
  std::vector<selector::Entry> batch;
  bool told = false;
  Clock::time_point lastTold = Clock::now();
  for (;;) {
    batch.clear();
    const bool complete = search.advance(batch, kStep, &stop_);
    if (stop_.load(std::memory_order_relaxed)) return;
    entries->append(batch);
    if (afterStep_) afterStep_(request.number, entries->size());
    // A request arriving after this check still lets one step through under the old number.
    if (stop_.load(std::memory_order_relaxed)) return;
    const Clock::time_point now = Clock::now();
    // With firstScreen 40, a first step of 50 entries is due at once; told then leaves later steps
    // to the interval or to completion.
    const bool due = complete || (!told && entries->size() >= request.firstScreen) || now - lastTold >= kStepEvery;
    if (due) {
      deliver_(Answer{request.number, entries, entries->size(), complete});
      told = true;
      lastTold = now;
    }
    if (complete) return;
  }
}

}  // namespace cli
