#include "selector/node_numbers.hpp"

namespace selector {

using document::DocNode;

namespace {

// The next node in pre-order within the tree of `top`.
const DocNode* nextInTree(const DocNode* n, const DocNode* top) {
  if (n->firstChild != nullptr) return n->firstChild;
  while (n != top && n->nextSibling == nullptr) n = n->parent;
  return n == top ? nullptr : n->nextSibling;
}

}  // namespace

void NodeNumbers::PointerIndex::reset(size_t count) {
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
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) >> 4;
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 20) & mask_;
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
      index_.reset(nodes_.size());
      for (size_t i = 0; i < nodes_.size(); ++i) index_.insert(nodes_[i], static_cast<uint32_t>(i));
    }
    found = index_.find(&n);
  }
  lastLookup_ = &n;
  lastNumber_ = found;
  return found;
}

uint32_t NodeNumbers::parentNumbered(uint32_t child, const DocNode& n) const {
  if (child >= nodes_.size()) return kNone;
  uint32_t p = parentOf_[child];
  return p != kNone && nodes_[p] == &n ? p : kNone;
}

void NodeNumbers::numberTreeOf(const DocNode& any) {
  if (numbered_) return;
  numbered_ = true;
  top_ = &any;
  while (top_->parent != nullptr) top_ = top_->parent;
  size_t count = 0;
  for (const DocNode* x = top_; x != nullptr; x = nextInTree(x, top_)) ++count;
  nodes_.reserve(count);
  subtreeEnd_.reserve(count);
  parentOf_.reserve(count);
  std::vector<uint32_t> open;
  const DocNode* n = top_;
  while (true) {
    const uint32_t i = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(n);
    subtreeEnd_.push_back(i + 1);
    parentOf_.push_back(open.empty() ? kNone : open.back());
    if (n->firstChild != nullptr) {
      open.push_back(i);
      n = n->firstChild;
      continue;
    }
    while (n != top_ && n->nextSibling == nullptr) {
      n = n->parent;
      subtreeEnd_[open.back()] = static_cast<uint32_t>(nodes_.size());
      open.pop_back();
    }
    if (n == top_) break;
    n = n->nextSibling;
  }
}

}  // namespace selector
