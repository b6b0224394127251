/*
 * Reads, parses and indexes a document on a detached thread, while the owner polls its progress,
 * waits for a stage or is called back as stages change. Both sides hold the same State through a
 * shared_ptr, so it lives until the later of them lets go. The thread writes each result first and
 * then publishes it with a release store; the accessors make the matching acquire load before they
 * touch that result. Reading or parsing can end in Failed, while an index that finds no memory
 * still leads to Done.
 */
#include "main/background_load.hpp"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/stop_signal.hpp"
#include "base/text_buffer.hpp"
#include "base/thread.hpp"
#include "main/failures.hpp"
#include "main/load_document.hpp"

namespace cli {

namespace {

// How long the destructor waits for a thread that was asked to stop.
constexpr auto kStopWait = std::chrono::milliseconds(200);

}  // namespace

struct BackgroundLoad::State {
  std::vector<std::string> args;
  Io io;
  base::StopSignal stop;

  std::atomic<size_t> received{0};
  std::atomic<size_t> total{0};
  std::atomic<size_t> parsed{0};
  std::atomic<Stage> stage{Stage::Reading};

  // Written by the thread before it moves the stage on, read after: the
  // tree from Indexing on, the index once Done.
  LoadedDocument loaded;
  std::unique_ptr<document::Document> doc;
  std::unique_ptr<const selector::DocumentIndex> index;
  // Published when the text is read; it stays when a later stage fails, so
  // the stage alone does not tell.
  std::atomic<bool> textReady{false};
  std::string failure;

  mutable std::mutex mutex;
  mutable std::condition_variable moved;
  std::function<void()> notify;
  // Guarded by the mutex and set once run() has returned, after success or failure, so the
  // destructor waits on this and not on the stage.
  bool finished = false;

  void run();
  void moveTo(Stage next);
};

// The stage changes under the mutex so that a waiter cannot test the old stage and then sleep
// through the wake-up. The handler is copied there but run after unlocking, so it may itself call
// waitFor() or onStage().
void BackgroundLoad::State::moveTo(Stage next) {
  std::function<void()> tell;
  {
    std::lock_guard lock(mutex);
    stage.store(next, std::memory_order_release);
    tell = notify;
  }
  moved.notify_all();
  if (tell) tell();
}

void BackgroundLoad::State::run() {
  // The views point into the State's own copies of the arguments, since the caller's strings need
  // not outlive start().
  std::vector<std::string_view> views(args.begin(), args.end());
  base::ReadWatch watch{&received, &total, &stop};
  base::Result<LoadedDocument> got = loadDocument(views, io, &watch);
  if (!got) {
    failure = loadFailureMessage(got.error());
    moveTo(Stage::Failed);
    return;
  }
  loaded = std::move(got.value());
  textReady.store(true, std::memory_order_release);
  moveTo(Stage::Parsing);

  document::ParseWatch parseWatch{&parsed, &stop.flag()};
  base::Result<std::unique_ptr<document::Document>> tree = parseLoaded(loaded, &parseWatch);
  if (!tree) {
    failure = tree.error().message;
    moveTo(Stage::Failed);
    return;
  }
  doc = std::move(tree.value());
  moveTo(Stage::Indexing);

  try {
    index = selector::DocumentIndex::build(*doc->root, &stop.flag());
  } catch (const std::bad_alloc&) {
    // No room for the index: the queries go on walking the tree.
  }
  moveTo(Stage::Done);
}

BackgroundLoad::BackgroundLoad(std::shared_ptr<State> state) : state_(std::move(state)) {}

base::Result<std::unique_ptr<BackgroundLoad>> BackgroundLoad::start(std::span<const std::string_view> args,
                                                                    const Io& io) {
  auto state = std::make_shared<State>();
  state->args.assign(args.begin(), args.end());
  state->io = io;
  base::Result<std::thread> thread = base::startThread([state] {
    state->run();
    {
      std::lock_guard lock(state->mutex);
      state->finished = true;
    }
    state->moved.notify_all();
  });
  if (!thread) return thread.error();
  thread.value().detach();
  return std::unique_ptr<BackgroundLoad>(new BackgroundLoad(std::move(state)));
}

BackgroundLoad::~BackgroundLoad() {
  stop();
  std::unique_lock lock(state_->mutex);
  // Cleared under the lock, so a stage reached from here on finds no handler to copy.
  state_->notify = nullptr;
  // Waiting releases the mutex, which the thread needs to set the flag. After the timeout the
  // thread's own shared_ptr keeps the State alive.
  state_->moved.wait_for(lock, kStopWait, [&] { return state_->finished; });
}

void BackgroundLoad::onStage(std::function<void()> notify) {
  bool past = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->notify = notify;
    // moveTo() takes the same mutex, so a stage change either sees the new handler or shows up
    // here. Several stages already passed give one call, on the caller's thread.
    past = state_->stage.load(std::memory_order_acquire) != Stage::Reading;
  }
  if (past && notify) notify();
}

BackgroundLoad::Stage BackgroundLoad::stage() const { return state_->stage.load(std::memory_order_acquire); }

BackgroundLoad::Progress BackgroundLoad::progress() const {
  Progress p;
  p.stage = stage();
  p.received = state_->received.load(std::memory_order_relaxed);
  p.total = state_->total.load(std::memory_order_relaxed);
  if (state_->textReady.load(std::memory_order_acquire)) {
    p.parsed = state_->parsed.load(std::memory_order_relaxed);
    p.textSize = state_->loaded.text.size();
  }
  return p;
}

BackgroundLoad::Stage BackgroundLoad::waitFor(Stage wanted, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  state_->moved.wait_for(lock, timeout, [&] {
    const Stage now = state_->stage.load(std::memory_order_acquire);
    // Failed is tested by itself so that waiting for Done ends when the load fails.
    return now == Stage::Failed || now >= wanted;
  });
  return stage();
}

std::string_view BackgroundLoad::text() const {
  return state_->textReady.load(std::memory_order_acquire) ? state_->loaded.text.view() : std::string_view();
}

const document::DocNode* BackgroundLoad::root() const {
  const Stage now = stage();
  return now == Stage::Indexing || now == Stage::Done ? state_->doc->root : nullptr;
}

const selector::DocumentIndex* BackgroundLoad::index() const {
  return stage() == Stage::Done ? state_->index.get() : nullptr;
}

std::string BackgroundLoad::failure() const { return stage() == Stage::Failed ? state_->failure : std::string(); }

void BackgroundLoad::stop() { state_->stop.set(); }

}  // namespace cli
