#pragma once
// processSearch: the one query operation, shared by pipe mode and the explorer.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "explorer/pane_text.hpp"

namespace cli {

// The result of a query: every match's outer HTML followed by a line feed
// (or an error line for a match that cannot be written), and the number of
// matches.
struct SearchResult {
  std::string text;
  size_t count = 0;
};

// Runs `selector` (unchanged) over the tree under `root` (may be null).
// An empty selector, a null tree, no match or a selector that does not
// compile give the empty text and 0. Never fails as a whole.
SearchResult processSearch(std::string_view selector, const document::DocNode* root);

// The same query, with the result text handed on in pieces instead of kept
// whole: entries are appended to `buffer`, and whenever it holds at least
// `flushAt` bytes `flush` is called with it (and must empty it). The
// concatenation of what `flush` receives and what `buffer` holds at the end
// is exactly processSearch's text. When `flush` returns false (its reader is
// gone) it is not called again and the search ends after the entry being
// written. Returns the match count.
size_t streamSearch(std::string_view selector, const document::DocNode* root, std::string& buffer,
                    size_t flushAt, const std::function<bool(std::string&)>& flush);

// The result text of a query over `matches` (in document order, not empty)
// as the explorer shows it: piece i is exactly the entry processSearch
// writes for match i, written only when the pane asks for it. The nodes
// belong to a tree that must outlive the object.
class MatchText final : public explorer::PaneText {
 public:
  explicit MatchText(std::vector<const document::DocNode*> matches);

  size_t pieceCount() const override { return matches_.size(); }
  std::string_view piece(size_t i, std::string& scratch) const override;

 private:
  std::vector<const document::DocNode*> matches_;
};

}  // namespace cli
