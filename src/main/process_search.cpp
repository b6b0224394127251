#include "main/process_search.hpp"

#include <cstdint>
#include <vector>

#include "base/format_message.hpp"
#include "document/serialize.hpp"
#include "selector/extract.hpp"

namespace cli {

namespace {

// Ends entry `i`, a node written whole as `written` says: with its line
// feed, or, when it could not be written, with its error line alone.
void endWholeEntry(const base::Result<void>& written, size_t i, std::string& out) {
  if (written) {
    out += '\n';
  } else {
    out += base::formatMessage("error on result %d: %+v \n", {i, written.error()});
  }
}

// appendEntry for entry `i` of `items`. With a `flushAt` below SIZE_MAX the
// outer HTML is handed on to `flush` while it is written, which is only
// sound where it cannot fail.
void appendItem(const selector::QueryItems& items, size_t i, std::string& out, size_t flushAt = SIZE_MAX,
                const std::function<void(std::string&)>& flush = {}) {
  const document::DocNode& node = *items.nodes[i];
  const uint32_t part = items.part(i);
  if (part != selector::QueryItems::kWholeNode || flushAt == SIZE_MAX) {
    appendEntry(node, part, i, out);
    return;
  }
  endWholeEntry(document::appendOuterHtml(node, out, flushAt, flush), i, out);
}

}  // namespace

void appendEntry(const document::DocNode& node, uint32_t part, size_t i, std::string& out) {
  if (part != selector::QueryItems::kWholeNode) {
    out += part == selector::QueryItems::kText ? node.data() : node.attributes()[part].value();
    out += '\n';
    return;
  }
  endWholeEntry(document::appendOuterHtml(node, out), i, out);
}

size_t streamSearch(std::string_view selector, const document::DocNode* root, std::string& buffer, size_t flushAt,
                    const std::function<bool(std::string&)>& flush) {
  if (selector.empty() || root == nullptr) return 0;
  const selector::QueryItems items = selector::queryItems(root, selector);
  // In a tree where no entry can fail, an entry is handed on while it is
  // written, so a match as large as the document never stands whole in
  // memory; otherwise a failed entry must be replaced by its error line.
  const bool streamEntries = flushAt != SIZE_MAX && items.size() != 0 && !document::hasChildOfVoidElement(*root);
  // Once the reader is gone, what is still written is dropped.
  bool stopped = false;
  auto handOn = [&](std::string& piece) {
    if (!stopped) stopped = !flush(piece);
    piece.clear();
  };
  for (size_t i = 0; i < items.size() && !stopped; ++i) {
    // One failed match does not stop the others.
    appendItem(items, i, buffer, streamEntries ? flushAt : SIZE_MAX, handOn);
    if (buffer.size() >= flushAt) handOn(buffer);
  }
  return items.size();
}

SearchResult processSearch(std::string_view selector, const document::DocNode* root) {
  SearchResult result;
  result.count = streamSearch(selector, root, result.text, SIZE_MAX, [](std::string&) { return true; });
  return result;
}

MatchText::MatchText(selector::QueryItems items) : items_(std::move(items)) {}

MatchText::MatchText(selector::NodeList matches) { items_.nodes = std::move(matches); }

std::string_view MatchText::piece(size_t i, std::string& scratch) const {
  scratch.clear();
  appendItem(items_, i, scratch);
  return scratch;
}

}  // namespace cli
