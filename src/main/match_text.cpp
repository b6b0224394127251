#include "main/match_text.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#include "base/format_message.hpp"
#include "document/serialize.hpp"

namespace cli {

namespace {

// The text an entry that is not a whole node stands for.
std::string_view entryValue(const selector::Entry& entry) {
  return entry.part == selector::Entry::kText ? entry.node->data() : entry.node->attributes()[entry.part].value();
}

// The line that stands for entry `index` when its node cannot be written.
std::string errorLine(size_t index, const base::Error& error) {
  return base::formatMessage("error on result %d: %+v \n", {index, error});
}

}  // namespace

void appendEntry(const selector::Entry& entry, size_t index, std::string& out, size_t flushAt,
                 const std::function<void(std::string&)>& flush) {
  if (entry.part != selector::Entry::kWholeNode) {
    out += entryValue(entry);
    out += '\n';
    return;
  }
  base::Result<void> written = flushAt == SIZE_MAX ? document::appendOuterHtml(*entry.node, out)
                                                   : document::appendOuterHtml(*entry.node, out, flushAt, flush);
  if (written) {
    out += '\n';
  } else {
    out += errorLine(index, written.error());
  }
}

EntryStore::~EntryStore() {
  std::allocator<selector::Entry> alloc;
  for (size_t k = 0; k < kChunks; ++k) {
    if (selector::Entry* chunk = chunks_[k].load(std::memory_order_relaxed))
      alloc.deallocate(chunk, kFirstChunk << k);
  }
}

// Entry i lies in chunk k = floor(log2(i / kFirstChunk + 1)), which starts
// at entry kFirstChunk * (2^k - 1).
EntryStore::Place EntryStore::placeOf(size_t i) {
  const size_t k = static_cast<size_t>(std::bit_width(i / kFirstChunk + 1)) - 1;
  return Place{k, i - kFirstChunk * ((size_t{1} << k) - 1)};
}

const selector::Entry& EntryStore::operator[](size_t i) const {
  const Place at = placeOf(i);
  return chunks_[at.chunk].load(std::memory_order_acquire)[at.offset];
}

void EntryStore::append(std::span<const selector::Entry> entries) {
  std::allocator<selector::Entry> alloc;
  for (const selector::Entry& e : entries) {
    const Place at = placeOf(size_);
    if (at.chunk >= kChunks) throw std::bad_alloc();
    selector::Entry* chunk = chunks_[at.chunk].load(std::memory_order_relaxed);
    if (chunk == nullptr) {
      // Allocated, not filled: pages are touched only as entries arrive.
      chunk = alloc.allocate(kFirstChunk << at.chunk);
      chunks_[at.chunk].store(chunk, std::memory_order_release);
    }
    std::construct_at(chunk + at.offset, e);
    ++size_;
  }
}

namespace {

// The root of the tree `node` belongs to.
const document::DocNode* treeRoot(const document::DocNode* node) {
  while (node != nullptr && node->parent() != nullptr) node = node->parent();
  return node;
}

// A piece's mark holds, for a whole node, what is being written and the
// writer's position; a value or an error line needs only the offset.
enum MarkPhase : uint64_t { kStart, kOuterHtml, kLineEnd, kErrorLine, kEnded };

void storePosition(explorer::PieceMark& mark, const document::OuterHtmlWriter::Position& at) {
  mark.state[1] = reinterpret_cast<uintptr_t>(at.node);
  mark.state[2] = (uint64_t{at.attr} << 32) | at.step;
  mark.state[3] = at.offset;
}

document::OuterHtmlWriter::Position loadPosition(const explorer::PieceMark& mark) {
  document::OuterHtmlWriter::Position at;
  at.node = reinterpret_cast<const document::DocNode*>(static_cast<uintptr_t>(mark.state[1]));
  at.step = static_cast<uint32_t>(mark.state[2]);
  at.attr = static_cast<uint32_t>(mark.state[2] >> 32);
  at.offset = static_cast<size_t>(mark.state[3]);
  return at;
}

}  // namespace

// Only a document's own record says for certain that nothing in it fails;
// under another root the whole tree is looked through once.
MatchText::MatchText(const document::DocNode* root, std::shared_ptr<const EntryStore> entries,
                     selector::QueryItems items)
    : entries_(std::move(entries)),
      items_(std::move(items)),
      mayFail_(root == nullptr || document::hasChildOfVoidElement(*root)) {}

MatchText::MatchText(std::shared_ptr<const EntryStore> entries, const document::DocNode* root)
    : MatchText(root, std::move(entries), selector::QueryItems{}) {}

MatchText::MatchText(selector::QueryItems items) : MatchText(nullptr, nullptr, std::move(items)) {
  // Found after the move: the order in which the arguments above are made
  // is not fixed.
  mayFail_ = items_.size() == 0 || document::hasChildOfVoidElement(*treeRoot(items_.nodes[0]));
  grow(items_.size(), true);
}

MatchText::MatchText(std::vector<const document::DocNode*> matches)
    : MatchText(selector::QueryItems{std::move(matches), {}}) {}

selector::Entry MatchText::entry(size_t i) const {
  return entries_ ? (*entries_)[i] : selector::Entry{items_.nodes[i], items_.part(i)};
}

void MatchText::grow(size_t count, bool complete) {
  count_ = std::max(count_, count);
  complete_ = complete_ || complete;
}

bool MatchText::write(size_t i, explorer::PieceMark& mark, std::string& out, size_t atLeast) const {
  const selector::Entry entry = this->entry(i);
  if (entry.part != selector::Entry::kWholeNode) {
    const std::string_view value = entryValue(entry);
    if (mark.offset < value.size() && !explorer::writeFromMark(value, mark, out, atLeast)) return false;
    if (mark.offset == value.size()) {
      out += '\n';
      ++mark.offset;
    }
    return true;
  }
  for (;;) {
    switch (mark.state[0]) {
      case kStart:
      case kOuterHtml: {
        // Where an entry may fail, its subtree is looked through before its
        // first byte, so a failure leaves nothing of it written.
        document::OuterHtmlWriter writer = mark.state[0] == kStart
                                               ? document::OuterHtmlWriter(*entry.node, mayFail_)
                                               : document::OuterHtmlWriter(*entry.node, loadPosition(mark));
        const size_t before = out.size();
        const base::Result<bool> written = writer.write(out, atLeast);
        mark.offset += out.size() - before;
        storePosition(mark, writer.position());
        if (!written) {
          mark.state[0] = kErrorLine;
          mark.offset = 0;
        } else if (!written.value()) {
          mark.state[0] = kOuterHtml;
          return false;
        } else {
          mark.state[0] = kLineEnd;
        }
        break;
      }
      case kLineEnd:
        out += '\n';
        ++mark.offset;
        mark.state[0] = kEnded;
        return true;
      case kErrorLine: {
        // A writer at the failure gives its error again at once.
        const base::Result<bool> failed = document::OuterHtmlWriter(*entry.node, loadPosition(mark)).write(out, 0);
        const std::string line = errorLine(i, failed ? base::Error{} : failed.error());
        if (!explorer::writeFromMark(line, mark, out, atLeast)) return false;
        mark.state[0] = kEnded;
        return true;
      }
      default: return true;
    }
  }
}

}  // namespace cli
