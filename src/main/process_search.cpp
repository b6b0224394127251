#include "main/process_search.hpp"

#include <cstdint>
#include <vector>

#include "base/format_message.hpp"
#include "document/serialize.hpp"
#include "selector/query_document.hpp"

namespace cli {

namespace {

// Appends the entry of match `i`: its outer HTML and a line feed, or, when
// it cannot be written, nothing of it but its error line. With a `flushAt`
// below SIZE_MAX the entry is handed on to `flush` while it is written,
// which is only sound where it cannot fail.
void appendEntry(const document::DocNode& match, size_t i, std::string& out, size_t flushAt = SIZE_MAX,
                 const std::function<void(std::string&)>& flush = {}) {
  base::Result<void> written = flushAt == SIZE_MAX ? document::appendOuterHtml(match, out)
                                                   : document::appendOuterHtml(match, out, flushAt, flush);
  if (written) {
    out += '\n';
  } else {
    out += base::formatMessage("error on result %d: %+v \n", {i, written.error()});
  }
}

}  // namespace

size_t streamSearch(std::string_view selector, const document::DocNode* root, std::string& buffer,
                    size_t flushAt, const std::function<bool(std::string&)>& flush) {
  if (selector.empty() || root == nullptr) return 0;
  std::vector<const document::DocNode*> matches = selector::queryDocument(root, selector);
  // In a tree where no entry can fail, an entry is handed on while it is
  // written, so a match as large as the document never stands whole in
  // memory; otherwise a failed entry must be replaced by its error line.
  const bool streamEntries =
      flushAt != SIZE_MAX && !matches.empty() && !document::hasChildOfVoidElement(*root);
  // Once the reader is gone, what is still written is dropped.
  bool stopped = false;
  auto handOn = [&](std::string& piece) {
    if (!stopped) stopped = !flush(piece);
    piece.clear();
  };
  for (size_t i = 0; i < matches.size() && !stopped; ++i) {
    // One failed match does not stop the others.
    appendEntry(*matches[i], i, buffer, streamEntries ? flushAt : SIZE_MAX, handOn);
    if (buffer.size() >= flushAt) handOn(buffer);
  }
  return matches.size();
}

SearchResult processSearch(std::string_view selector, const document::DocNode* root) {
  SearchResult result;
  result.count = streamSearch(selector, root, result.text, SIZE_MAX, [](std::string&) { return true; });
  return result;
}

MatchText::MatchText(std::vector<const document::DocNode*> matches) : matches_(std::move(matches)) {}

std::string_view MatchText::piece(size_t i, std::string& scratch) const {
  scratch.clear();
  appendEntry(*matches_[i], i, scratch);
  return scratch;
}

}  // namespace cli
