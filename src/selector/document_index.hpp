#pragma once
// DocumentIndex: a document's elements listed by tag name, id, class and
// attribute key, each list in document order, built once so that a query
// finds the candidates for its subject without walking the tree.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/node_numbers.hpp"

namespace selector {

// Lists of node numbers keyed by name, packed into one array. Built by
// adding numbers in increasing order, then finished; read-only afterwards.
class NameLists {
 public:
  using List = std::span<const uint32_t>;

  // Adds `number`, not below any number added before, to the list of
  // `name`; a number added twice in a row to one list is kept once.
  void add(std::string_view name, uint32_t number) { addToKey(insertKey(name), number); }
  // Gives the names `names` the keys 0, 1, ... in order (before any add).
  void reserveKeys(std::span<const std::string_view> names);
  // Adds `number` as add does, to the list of the name of key `key`.
  void addToKey(uint32_t key, uint32_t number);
  // Packs the lists; no add afterwards.
  void finish();

  // The numbers under `name`, increasing; empty for a name never added.
  List find(std::string_view name) const;
  // The numbers under the name of key `key` (a key given out).
  List listOfKey(uint32_t key) const;

  size_t memoryBytes() const;

 private:
  // A name, its bytes kept in names_ (close together, so that comparing
  // with them seldom misses the cache).
  struct Slot {
    uint32_t hash = 0;
    uint32_t key = UINT32_MAX;  // UINT32_MAX: empty slot
    size_t at = 0;
    size_t size = 0;
  };
  std::string_view nameOf(const Slot& s) const { return std::string_view(names_).substr(s.at, s.size); }
  uint32_t keyOf(std::string_view name) const;
  uint32_t insertKey(std::string_view name);
  void grow();

  std::vector<Slot> slots_;  // open addressing, size a power of two
  std::string names_;
  uint32_t keys_ = 0;
  std::vector<uint32_t> lastOf_;   // while building: the last number added per key
  std::vector<uint64_t> pending_;  // while building: key << 32 | number
  std::vector<uint32_t> starts_;   // per key, where its list starts; one more at the end
  std::vector<uint32_t> numbers_;
};

class DocumentIndex {
 public:
  using List = NameLists::List;

  // Indexes the tree under `root`, a document node (no parent). Returns
  // null when `stop` (may be null) is found set meanwhile; it is looked at
  // every few thousand nodes. The tree must outlive the index and not
  // change.
  static std::unique_ptr<const DocumentIndex> build(const document::DocNode& root,
                                                    const std::atomic<bool>* stop = nullptr);

  DocumentIndex(const DocumentIndex&) = delete;
  DocumentIndex& operator=(const DocumentIndex&) = delete;

  // The document node indexed.
  const document::DocNode& root() const { return *numbering_.top; }
  // The pre-order numbering of the whole tree; the lists hold its numbers.
  const TreeNumbering& numbering() const { return numbering_; }

  // Every element.
  List elements() const { return elements_; }
  // The elements whose stored tag name is `name`, byte for byte, where
  // `id` is the name's id (Unknown for a name outside the tag table).
  List byTag(document::TagId id, std::string_view name) const;
  // The elements with an attribute "id" of value `id`.
  List byId(std::string_view id) const { return ids_.find(id); }
  // The elements with an attribute "class" that has `name` among its
  // pieces (cut at space, tab, carriage return, line feed and form feed).
  List byClass(std::string_view name) const { return classes_.find(name); }
  // The elements with an attribute of key `key`, byte for byte.
  List withAttr(std::string_view key) const { return keys_.find(key); }

  // Bytes held by the index, numbering included.
  size_t memoryBytes() const;

 private:
  DocumentIndex() = default;

  TreeNumbering numbering_;
  std::vector<uint32_t> elements_;
  NameLists tags_;  // the keys of the tag table's names are their ids
  NameLists ids_;
  NameLists classes_;
  NameLists keys_;
};

}  // namespace selector
