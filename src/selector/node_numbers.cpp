/*
 * Finds the number of a node in a pre-order numbering of its tree. The tree is numbered at the
 * first lookup unless a numbering was borrowed, and a hash table from pointer to number is built
 * only when cheaper guesses fail.
 */
#include "selector/node_numbers.hpp"

namespace selector {

using document::DocNode;

size_t TreeNumbering::memoryBytes() const {
  return nodes.capacity() * sizeof(nodes[0]) + subtreeEnd.capacity() * sizeof(uint32_t) +
         parentOf.capacity() * sizeof(uint32_t);
}

void NodeNumbers::PointerIndex::reset(size_t count) {
  // A power of two lets mask_ replace a modulo, and at least half the slots stay empty, so probing
  // ends. For 100 nodes the capacity is 256.
  size_t cap = 16;
  while (cap < count * 2) cap *= 2;
  keys_.assign(cap, nullptr);
  values_.assign(cap, kNone);
  mask_ = cap - 1;
}

void NodeNumbers::PointerIndex::insert(const DocNode* node, uint32_t value) {
  size_t i = slot(node);
  while (keys_[i] != nullptr) i = (i + 1) & mask_;
  keys_[i] = node;
  values_[i] = value;
}

uint32_t NodeNumbers::PointerIndex::find(const DocNode* node) const {
  if (keys_.empty()) return kNone;
  size_t i = slot(node);
  while (keys_[i] != nullptr) {
    if (keys_[i] == node) return values_[i];
    i = (i + 1) & mask_;
  }
  return kNone;
}

size_t NodeNumbers::PointerIndex::slot(const DocNode* node) const {
  // Drops low address bits, which alignment leaves mostly equal, before multiplying to spread the
  // rest.
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) >> 4;
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 20) & mask_;
}

void NodeNumbers::numberTreeOf(const DocNode& any) {
  if (numbered_) return;
  numbered_ = true;
  const DocNode* top = &any;
  while (top->parent() != nullptr) top = top->parent();
  own_.build(*top);
}

uint32_t NodeNumbers::lookUp(const DocNode& n) {
  if (!numbered_) numberTreeOf(n);
  // Chains climb from the subject: try the parent of the last node asked
  // about and of the subject before the index.
  uint32_t found = parentNumbered(lastNumber_, n);
  if (found == kNone) found = parentNumbered(subjectNumber_, n);
  if (found == kNone) {
    if (!indexed_) {
      indexed_ = true;
      index_.reset(t_->nodes.size());
      for (size_t i = 0; i < t_->nodes.size(); ++i) index_.insert(t_->nodes[i], static_cast<uint32_t>(i));
    }
    found = index_.find(&n);
  }
  // A miss is remembered too, so asking again about a foreign node costs no second probe.
  lastLookup_ = &n;
  lastNumber_ = found;
  return found;
}

uint32_t NodeNumbers::parentNumbered(uint32_t child, const DocNode& n) const {
  // Also catches kNone, which is larger than any node number.
  if (child >= t_->nodes.size()) return kNone;
  uint32_t p = t_->parentOf[child];
  return p != kNone && t_->nodes[p] == &n ? p : kNone;
}

}  // namespace selector
