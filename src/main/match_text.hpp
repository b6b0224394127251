#pragma once
// The text of a query's answer: each entry written as pipe mode writes it
// (appendEntry), and MatchText, the explorer's form of the same text, which
// writes an entry only when the result pane shows it and can grow while a
// search is still finding entries (EntryStore).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "explorer/pane_text.hpp"
#include "selector/search.hpp"

namespace cli {

// Appends entry `entry`, the `index`th of an answer (from 0), as pipe mode
// writes it: a value (an attribute's or a text node's) as it stands and a
// line feed; a whole node's outer HTML and a line feed, or, when it cannot
// be written, nothing of it but the line "error on result INDEX: MESSAGE "
// and a line feed. With a `flushAt` below SIZE_MAX the outer HTML is handed
// on to `flush` while it is written, which is only sound where it cannot
// fail.
void appendEntry(const selector::Entry& entry, size_t index, std::string& out, size_t flushAt = SIZE_MAX,
                 const std::function<void(std::string&)>& flush = {});

// The entries of an answer while a search finds them: one producer thread
// appends, the event loop reads. Entries lie in chunks that never move, so a
// reader needs no lock: it reads only entries below a count that the
// producer handed it (through the loop's queue, or any other step that
// orders the append before the read). Not copyable: readers hold on to it.
class EntryStore {
 public:
  EntryStore() = default;
  ~EntryStore();
  EntryStore(const EntryStore&) = delete;
  EntryStore& operator=(const EntryStore&) = delete;

  // Appends `entries` after the others. Producer only. Memory running out
  // throws std::bad_alloc; the entries appended before stay.
  void append(std::span<const selector::Entry> entries);

  // The number of entries appended. Producer only (a reader uses the count
  // it was handed).
  size_t size() const { return size_; }

  // Entry `i`, below a count handed over after it was appended.
  const selector::Entry& operator[](size_t i) const;

 private:
  // Chunk k holds kFirstChunk << k entries, so 40 chunks hold more entries
  // than memory can.
  static constexpr size_t kFirstChunk = 1024;
  static constexpr size_t kChunks = 40;

  // Where entry `i` lies: its chunk and its offset there.
  struct Place {
    size_t chunk;
    size_t offset;
  };
  static Place placeOf(size_t i);

  std::array<std::atomic<selector::Entry*>, kChunks> chunks_{};
  size_t size_ = 0;
};

// The answer of a query as the result pane shows it: piece i is exactly
// what appendEntry writes for entry i, written in steps as the pane asks
// for it, so showing the first rows of an entry as large as the document
// writes only those rows' bytes. The nodes belong to a tree (and may be
// numbers of its index) that must outlive the object; so must the store.
// Used on the event loop's thread only.
class MatchText final : public explorer::PaneText {
 public:
  // An answer still growing: no piece yet, not complete; grow() adds the
  // entries of `entries` as the producer hands their count over. `root` is
  // the root of the tree the entries come from (a document node, whose
  // record says whether any entry may fail to be written).
  MatchText(std::shared_ptr<const EntryStore> entries, const document::DocNode* root);
  // A complete answer with entries `items` (not empty).
  explicit MatchText(selector::QueryItems items);
  // The complete answer of a selector without pseudo-element: every match
  // whole.
  explicit MatchText(std::vector<const document::DocNode*> matches);

  // Makes the first `count` entries of the store pieces (a count the
  // producer handed over, never less than before) and, when `complete`,
  // marks the answer complete: no entry will come after them.
  void grow(size_t count, bool complete);

  size_t pieceCount() const override { return count_; }
  bool complete() const override { return complete_; }
  bool write(size_t i, explorer::PieceMark& mark, std::string& out, size_t atLeast) const override;

 private:
  MatchText(const document::DocNode* root, std::shared_ptr<const EntryStore> entries, selector::QueryItems items);
  selector::Entry entry(size_t i) const;

  // The entries: those of the store, or, for a complete answer given whole,
  // those of `items_` (kept as they came, so a list of the index's node
  // numbers is not copied).
  std::shared_ptr<const EntryStore> entries_;
  selector::QueryItems items_;
  // Whether an entry may be one that cannot be written: then each entry's
  // subtree is looked through before its first byte.
  bool mayFail_ = false;
  size_t count_ = 0;
  bool complete_ = false;
};

}  // namespace cli
