#include "main/process_search.hpp"

#include <cstdint>
#include <vector>

#include "base/format_message.hpp"
#include "document/serialize.hpp"
#include "main/match_text.hpp"
#include "selector/search.hpp"

namespace cli {

size_t streamSearch(std::string_view selector, const document::DocNode* root, std::string& buffer, size_t flushAt,
                    const std::function<bool(std::string&)>& flush) {
  if (selector.empty() || root == nullptr) return 0;
  // In a tree where no entry can fail, an entry is handed on while it is
  // written, so a match as large as the document never stands whole in
  // memory; otherwise a failed entry must be replaced by its error line.
  const bool streamEntries = flushAt != SIZE_MAX && !document::hasChildOfVoidElement(*root);
  // Once the reader is gone, what is still written is dropped.
  bool stopped = false;
  auto handOn = [&](std::string& piece) {
    if (!stopped) stopped = !flush(piece);
    piece.clear();
  };
  size_t count = 0;
  selector::forEachEntry(root, selector, [&](const selector::Entry& entry) {
    // One failed match does not stop the others.
    appendEntry(entry, count++, buffer, streamEntries ? flushAt : SIZE_MAX, handOn);
    if (buffer.size() >= flushAt) handOn(buffer);
    return !stopped;
  });
  return count;
}

SearchResult processSearch(std::string_view selector, const document::DocNode* root) {
  SearchResult result;
  result.count = streamSearch(selector, root, result.text, SIZE_MAX, [](std::string&) { return true; });
  return result;
}

}  // namespace cli
