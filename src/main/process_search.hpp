#pragma once
// processSearch: the one query operation, shared by pipe mode and the explorer.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/search.hpp"

namespace cli {

// The result of a query: an entry for every match, each followed by a line
// feed: its outer HTML (or an error line for a match that cannot be
// written), or for a selector ending in "::text" or "::attr(NAME)" each
// text or attribute value taken, as it stands; and the number of entries.
struct SearchResult {
  std::string text;
  size_t count = 0;
};

// Runs `selector` (unchanged) over the tree under `root` (may be null).
// An empty selector, a null tree, no match or a selector that does not
// compile give the empty text and 0. Never fails as a whole.
SearchResult processSearch(std::string_view selector, const document::DocNode* root);

// The same query, with the result text handed on in pieces instead of kept
// whole: entries are written as the search finds them and appended to
// `buffer`, and whenever it holds at least `flushAt` bytes `flush` is called
// with it (and must empty it). The concatenation of what `flush` receives
// and what `buffer` holds at the end is exactly processSearch's text. When
// `flush` returns false (its reader is gone) it is not called again and the
// search ends after the entry being written. Returns the number of entries
// written: the match count, unless the reader went away.
size_t streamSearch(std::string_view selector, const document::DocNode* root, std::string& buffer, size_t flushAt,
                    const std::function<bool(std::string&)>& flush);

}  // namespace cli
