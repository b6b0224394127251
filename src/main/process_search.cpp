#include "main/process_search.hpp"

#include <vector>

#include "base/format_message.hpp"
#include "document/serialize.hpp"
#include "selector/query_document.hpp"

namespace cli {

SearchResult processSearch(std::string_view selector, const document::DocNode* root) {
  SearchResult result;
  if (selector.empty() || root == nullptr) return result;
  std::vector<const document::DocNode*> matches = selector::queryDocument(root, selector);
  result.count = matches.size();
  for (size_t i = 0; i < matches.size(); ++i) {
    // A match that cannot be written leaves nothing of itself behind but
    // its error line; the other matches are written as usual.
    base::Result<void> written = document::appendOuterHtml(*matches[i], result.text);
    if (written) {
      result.text += '\n';
    } else {
      result.text += base::formatMessage("error on result %d: %+v \n", {i, written.error()});
    }
  }
  return result;
}

}  // namespace cli
