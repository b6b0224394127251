/*
 * Builds lists of element numbers by tag, id, class and attribute key in a single pass over the
 * tree, then looks them up by name. During the walk each name is turned into a small key through a
 * hash table, and key and element number are queued as a pair. Once the walk is complete, finish()
 * sorts the pairs into one packed array with a start offset per key. Lookups read those packed
 * arrays, so they are valid only after finish().
 */
#include "selector/document_index.hpp"

#include <string.h>

#include "base/ascii.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

namespace {

// Seeding with the length keeps "a" and "a" plus a zero byte apart, as both pad to the same last
// word.
uint32_t hashName(std::string_view name) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
  const char* p = name.data();
  size_t left = name.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  for (size_t k = 0; k < left; ++k) w |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(h >> 32);
}

}  // namespace

uint32_t NameLists::keyOf(std::string_view name) const {
  if (slots_.empty()) return UINT32_MAX;
  const uint32_t hash = hashName(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // An empty slot ends the probe, and its key UINT32_MAX doubles as the "not found" result. The
    // loop ends because insertKey keeps at least half the slots empty.
    if (s.key == UINT32_MAX || (s.hash == hash && nameOf(s) == name)) return s.key;
  }
}

uint32_t NameLists::insertKey(std::string_view name) {
  // Growing comes before probing, since it moves the slots. With 64 slots, the 33rd key gives 66 >
  // 64 and doubles the table.
  if ((keys_ + 1) * 2 > slots_.size()) grow();
  const uint32_t hash = hashName(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.key == UINT32_MAX) {
      s = Slot{hash, keys_++, names_.size(), name.size()};
      names_.append(name);
      lastOf_.push_back(UINT32_MAX);
      return s.key;
    }
    if (s.hash == hash && nameOf(s) == name) return s.key;
  }
}

void NameLists::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.key == UINT32_MAX) continue;
    // Stored keys are distinct, so the saved hash is enough to place them and no name is compared.
    size_t i = s.hash & mask;
    while (slots_[i].key != UINT32_MAX) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

// A repeated name would get its earlier key and shift all later ones, so the names must be
// distinct.
void NameLists::reserveKeys(std::span<const std::string_view> names) {
  for (std::string_view name : names) insertKey(name);
}

void NameLists::addToKey(uint32_t key, uint32_t number) {
  // Numbers never decrease, so checking the last one is enough: class="a b a" on element 7 lists 7
  // under "a" once.
  if (lastOf_[key] == number) return;
  lastOf_[key] = number;
  pending_.push_back(uint64_t{key} << 32 | number);
}

void NameLists::finish() {
  // A counting sort by key keeps each list in the order it was added.
  starts_.assign(keys_ + 1, 0);
  for (uint64_t p : pending_) ++starts_[(p >> 32) + 1];
  // List sizes 2, 0, 1 are counted as 0, 2, 0, 1 and summed to starts 0, 2, 2, 3, so key 1 gets an
  // empty list.
  for (uint32_t k = 0; k < keys_; ++k) starts_[k + 1] += starts_[k];
  numbers_.resize(pending_.size());
  std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (uint64_t p : pending_) numbers_[next[p >> 32]++] = static_cast<uint32_t>(p);
  pending_.clear();
  pending_.shrink_to_fit();
  lastOf_.clear();
  lastOf_.shrink_to_fit();
}

NameLists::List NameLists::find(std::string_view name) const {
  const uint32_t key = keyOf(name);
  if (key == UINT32_MAX) return {};
  return listOfKey(key);
}

NameLists::List NameLists::listOfKey(uint32_t key) const {
  return List(numbers_.data() + starts_[key], starts_[key + 1] - starts_[key]);
}

size_t NameLists::memoryBytes() const {
  return slots_.capacity() * sizeof(Slot) + names_.capacity() + starts_.capacity() * sizeof(uint32_t) +
         numbers_.capacity() * sizeof(uint32_t);
}

std::unique_ptr<const DocumentIndex> DocumentIndex::build(const DocNode& root, const std::atomic<bool>* stop) {
  std::unique_ptr<DocumentIndex> index(new DocumentIndex());
  DocumentIndex& x = *index;
  // Must run before the walk: tag ids are used directly as keys below.
  x.tags_.reserveKeys(document::kTagNames);
  const bool built = x.numbering_.build(root, stop, [&x](const DocNode& n, uint32_t i) {
    if (n.kind() != NodeKind::Element) return;
    x.elements_.push_back(i);
    if (n.tag() != document::TagId::Unknown) {
      x.tags_.addToKey(static_cast<uint32_t>(n.tag()), i);
    } else {
      x.tags_.add(n.data(), i);
    }
    for (const document::NodeAttr& a : n.attributes()) {
      x.keys_.add(a.key(), i);
      if (a.key() == "id") {
        x.ids_.add(a.value(), i);
      } else if (a.key() == "class") {
        const std::string_view v = a.value();
        for (size_t at = 0; at < v.size();) {
          while (at < v.size() && base::isHtmlSpace(v[at])) ++at;
          size_t end = at;
          while (end < v.size() && !base::isHtmlSpace(v[end])) ++end;
          // Trailing space leaves an empty last piece, which is not listed.
          if (end > at) x.classes_.add(v.substr(at, end - at), i);
          at = end;
        }
      }
    }
  });
  // A stopped walk discards the partial index.
  if (!built) return nullptr;
  // The list grew by doubling; give back what it does not use.
  x.elements_.shrink_to_fit();
  for (NameLists* lists : {&x.tags_, &x.ids_, &x.classes_, &x.keys_}) lists->finish();
  return index;
}

DocumentIndex::List DocumentIndex::byTag(document::TagId id, std::string_view name) const {
  // The name of Unknown is "", which no element carries.
  return id != document::TagId::Unknown ? tags_.listOfKey(static_cast<uint32_t>(id)) : tags_.find(name);
}

// The building buffers are not counted, as finish() has released them.
size_t DocumentIndex::memoryBytes() const {
  return numbering_.memoryBytes() + elements_.capacity() * sizeof(uint32_t) + tags_.memoryBytes() +
         ids_.memoryBytes() + classes_.memoryBytes() + keys_.memoryBytes();
}

}  // namespace selector
