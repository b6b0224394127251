#include "selector/search.hpp"

#include <algorithm>

namespace selector {

Search::Search(const document::DocNode* root, std::string_view text, const DocumentIndex* index)
    : root_(root), text_(text), index_(index) {}

bool Search::advance(std::vector<Entry>& out, size_t want, const std::atomic<bool>* stop) {
  if (!searched_) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    items_ = queryItems(root_, std::string_view(text_), index_);
    searched_ = true;
  }
  const size_t end = std::min(items_.size(), next_ + std::min(want, items_.size() - next_));
  for (; next_ < end; ++next_) out.push_back(Entry{items_.nodes[next_], items_.part(next_)});
  return next_ == items_.size();
}

}  // namespace selector
