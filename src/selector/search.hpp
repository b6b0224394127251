#pragma once
// Search: a query run in steps. The explorer shows the first entries of an
// answer while the rest is still being found, and abandons a search that a
// newer selector has made useless; both need a query that can be paused,
// resumed and stopped. The entries are exactly those of queryItems, in the
// same order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/document_index.hpp"
#include "selector/extract.hpp"

namespace selector {

// One entry of an answer: a node and the part of it that is written
// (QueryItems::kWholeNode, QueryItems::kText, or an attribute's index).
struct Entry {
  const document::DocNode* node = nullptr;
  uint32_t part = QueryItems::kWholeNode;
};

class Search {
 public:
  // A search of the selector `text` over the tree under `root` (may be
  // null), from `index` when it is that tree's index. Nothing is searched
  // yet. A text that does not compile gives no entries. The tree and the
  // index must outlive the search; `text` is copied.
  Search(const document::DocNode* root, std::string_view text, const DocumentIndex* index = nullptr);

  // Appends the next entries, in output order, to `out` until `want` of
  // them have been appended, the search has ended, or `stop` (may be null)
  // is found set. Returns whether the search has ended: every entry has
  // been given. Once it has, later calls append nothing and return true.
  bool advance(std::vector<Entry>& out, size_t want, const std::atomic<bool>* stop = nullptr);

 private:
  const document::DocNode* root_;
  std::string text_;
  const DocumentIndex* index_;
  bool searched_ = false;
  QueryItems items_;
  size_t next_ = 0;
};

}  // namespace selector
