#include "main/process_search.hpp"

#include <cstdint>
#include <vector>

#include "base/format_message.hpp"
#include "document/serialize.hpp"
#include "selector/search.hpp"

namespace cli {

namespace {

// Appends `entry`, entry `i` of its answer: a value (an attribute's or a text node's)
// as it stands and a line feed; a whole node's outer HTML and a line feed,
// or, when it cannot be written, nothing of it but its error line. With a
// `flushAt` below SIZE_MAX the outer HTML is handed on to `flush` while it
// is written, which is only sound where it cannot fail.
void appendEntry(const selector::Entry& entry, size_t i, std::string& out, size_t flushAt = SIZE_MAX,
                 const std::function<void(std::string&)>& flush = {}) {
  const document::DocNode& node = *entry.node;
  const uint32_t part = entry.part;
  if (part != selector::Entry::kWholeNode) {
    out += part == selector::Entry::kText ? node.data() : node.attributes()[part].value();
    out += '\n';
    return;
  }
  base::Result<void> written = flushAt == SIZE_MAX ? document::appendOuterHtml(node, out)
                                                   : document::appendOuterHtml(node, out, flushAt, flush);
  if (written) {
    out += '\n';
  } else {
    out += base::formatMessage("error on result %d: %+v \n", {i, written.error()});
  }
}

}  // namespace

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

MatchText::MatchText(selector::QueryItems items) : items_(std::move(items)) {}

MatchText::MatchText(std::vector<const document::DocNode*> matches) { items_.nodes = std::move(matches); }

std::string_view MatchText::piece(size_t i, std::string& scratch) const {
  scratch.clear();
  appendEntry(items_.entry(i), i, scratch);
  return scratch;
}

}  // namespace cli
