#include "main/background_index.hpp"

#include <new>
#include <system_error>

namespace cli {

BackgroundIndex::BackgroundIndex(const document::DocNode* root) {
  if (root == nullptr) return;
  try {
    thread_ = std::thread([this, root] {
      try {
        index_ = selector::DocumentIndex::build(*root, &stop_);
        ready_.store(index_.get(), std::memory_order_release);
      } catch (const std::bad_alloc&) {
        // No room for the index: the queries go on walking the tree.
      }
    });
  } catch (const std::system_error&) {
    // Without a thread the queries walk the tree, as they do before the
    // index is ready.
  }
}

BackgroundIndex::~BackgroundIndex() {
  stop_.store(true, std::memory_order_relaxed);
  wait();
}

void BackgroundIndex::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace cli
