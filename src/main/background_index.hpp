#pragma once
// BackgroundIndex: the explorer's index of the document, built on a thread
// of its own so that the first frame does not wait for it. Queries use it
// once it is ready and walk the tree until then; both give the same result.

#include <atomic>
#include <memory>
#include <thread>

#include "document/dom.hpp"
#include "selector/document_index.hpp"

namespace cli {

class BackgroundIndex {
 public:
  // Starts indexing the tree under the document node `root` (nothing for a
  // null root). The tree must outlive this object and not change. When no
  // thread can be started the index is never ready.
  explicit BackgroundIndex(const document::DocNode* root);
  // Asks the build to stop and waits for its thread.
  ~BackgroundIndex();
  // Not copyable: the thread refers to the object.
  BackgroundIndex(const BackgroundIndex&) = delete;
  BackgroundIndex& operator=(const BackgroundIndex&) = delete;

  // The index once it is built, else null. Any thread may ask.
  const selector::DocumentIndex* get() const { return ready_.load(std::memory_order_acquire); }

  // Waits until the build has ended, finished or not (for tests and
  // benchmarks).
  void wait();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<const selector::DocumentIndex*> ready_{nullptr};
  std::unique_ptr<const selector::DocumentIndex> index_;
  std::thread thread_;
};

}  // namespace cli
