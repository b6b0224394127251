#include "main/process_search.hpp"

#include <cstdint>
#include <vector>

#include "base/format_message.hpp"
#include "document/serialize.hpp"
#include "selector/query_document.hpp"

namespace cli {

size_t streamSearch(std::string_view selector, const document::DocNode* root, std::string& buffer,
                    size_t flushAt, const std::function<void(std::string&)>& flush) {
  if (selector.empty() || root == nullptr) return 0;
  std::vector<const document::DocNode*> matches = selector::queryDocument(root, selector);
  for (size_t i = 0; i < matches.size(); ++i) {
    // A match that cannot be written leaves nothing of itself behind but
    // its error line; the other matches are written as usual.
    base::Result<void> written = document::appendOuterHtml(*matches[i], buffer);
    if (written) {
      buffer += '\n';
    } else {
      buffer += base::formatMessage("error on result %d: %+v \n", {i, written.error()});
    }
    if (buffer.size() >= flushAt) flush(buffer);
  }
  return matches.size();
}

SearchResult processSearch(std::string_view selector, const document::DocNode* root) {
  SearchResult result;
  result.count = streamSearch(selector, root, result.text, SIZE_MAX, [](std::string&) {});
  return result;
}

}  // namespace cli
