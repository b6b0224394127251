#pragma once
// QueryWorker: the explorer's queries, run on a thread of their own so that
// typing never waits for one. Requests come from the event loop; a newer
// request stops the search of an older one, and only the newest request's
// answer is handed on. An answer is handed on in steps: once its first
// entries are there (enough for the first screen), now and then while the
// search goes on, and when it is complete. The entries go into an
// EntryStore, which the event loop reads below the counts it is handed.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/error.hpp"
#include "document/dom.hpp"
#include "main/match_text.hpp"
#include "selector/document_index.hpp"
#include "selector/search.hpp"

namespace cli {

class QueryWorker {
 public:
  // The state of a request's answer, handed on by the worker.
  struct Answer {
    // The request's number (request() returned it).
    uint64_t request = 0;
    // The entries; those below `count` are there to be read.
    std::shared_ptr<const EntryStore> entries;
    size_t count = 0;
    // Whether every entry has been found.
    bool complete = false;
    // Memory ran out during the search: no answer will come.
    bool outOfMemory = false;
  };
  // Called on the worker's thread with each answer step; must only hand it
  // on (post it to the event loop).
  using Deliver = std::function<void(Answer)>;

  // Called on the worker's thread after each step of a search, with the
  // request's number and the entries found so far (tests use it to hold a
  // search at a known point).
  using StepHook = std::function<void(uint64_t request, size_t found)>;

  // Starts the worker's thread. Fails ("cannot start a thread: ...") when
  // no thread can be started.
  static base::Result<std::unique_ptr<QueryWorker>> start(Deliver deliver, StepHook afterStep = {});

  // Stops the search under way and waits for the thread.
  ~QueryWorker();
  // Not copyable: the thread refers to the object.
  QueryWorker(const QueryWorker&) = delete;
  QueryWorker& operator=(const QueryWorker&) = delete;

  // Asks for the answer to `selector` over the tree under `root`, from
  // `index` when it is not null (the tree's index). The first answer step
  // comes once `firstScreen` entries are found, a moment has passed, or the
  // search is complete, whichever is first.
  // Supersedes every earlier request: the search of an older one stops
  // (within a few milliseconds of work) and its answer is not handed on
  // again. Returns the request's number, larger than any before. The tree
  // and the index must outlive the worker.
  uint64_t request(std::string selector, const document::DocNode* root, const selector::DocumentIndex* index,
                   size_t firstScreen);

  // Stops the search under way, if any, without a new one.
  void cancel();

 private:
  struct Request {
    uint64_t number = 0;
    std::string selector;
    const document::DocNode* root = nullptr;
    const selector::DocumentIndex* index = nullptr;
    size_t firstScreen = 0;
  };

  QueryWorker(Deliver deliver, StepHook afterStep);
  void run();
  void search(const Request& request);

  Deliver deliver_;
  StepHook afterStep_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> pending_;
  uint64_t last_ = 0;
  bool quit_ = false;
  // Set when the search under way is superseded or cancelled.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace cli
