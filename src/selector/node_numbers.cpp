#include "selector/node_numbers.hpp"

namespace selector {

using document::DocNode;

size_t TreeNumbering::memoryBytes() const {
  return nodes.capacity() * sizeof(nodes[0]) + subtreeEnd.capacity() * sizeof(uint32_t) +
         parentOf.capacity() * sizeof(uint32_t);
}

void NodeNumbers::PointerIndex::insert(const DocNode* node, uint32_t value) {
  if ((used_ + 1) * 2 > keys_.size()) grow();
  size_t i = slot(node);
  while (keys_[i] != nullptr) i = (i + 1) & mask_;
  keys_[i] = node;
  values_[i] = value;
  ++used_;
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

void NodeNumbers::PointerIndex::grow() {
  std::vector<const DocNode*> keys = std::move(keys_);
  std::vector<uint32_t> values = std::move(values_);
  const size_t cap = keys.empty() ? 1024 : keys.size() * 2;
  keys_.assign(cap, nullptr);
  values_.assign(cap, kNone);
  mask_ = cap - 1;
  used_ = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != nullptr) insert(keys[i], values[i]);
  }
}

void NodeNumbers::borrow(const TreeNumbering& numbering) {
  t_ = &numbering;
  complete_ = true;
}

void NodeNumbers::startAt(const DocNode& any) {
  if (started()) return;
  const DocNode* top = &any;
  while (top->parent() != nullptr) top = top->parent();
  own_.top = top;
  next_ = top;
}

bool NodeNumbers::numberNext() {
  if (next_ == nullptr) return false;
  const DocNode* n = next_;
  const uint32_t i = size();
  own_.nodes.push_back(n);
  own_.parentOf.push_back(open_.empty() ? kNone : open_.back());
  if (indexing_ && indexed_ == i) {
    index_.insert(n, i);
    ++indexed_;
  }
  if (n->firstChild() != nullptr) {
    own_.subtreeEnd.push_back(kOpen);
    open_.push_back(i);
    next_ = n->firstChild();
    return true;
  }
  own_.subtreeEnd.push_back(i + 1);
  next_ = document::nextAfterSubtree(n, own_.top, [&](const DocNode*) {
    own_.subtreeEnd[open_.back()] = i + 1;
    open_.pop_back();
  });
  if (next_ == nullptr) complete_ = true;
  return true;
}

bool NodeNumbers::extendTo(uint32_t i) {
  while (size() <= i && numberNext()) {
    if (!budget_.spend()) return false;
  }
  return true;
}

bool NodeNumbers::extendPast(uint32_t i) {
  while (!closed(i) && numberNext()) {
    if (!budget_.spend()) return false;
  }
  return true;
}

uint32_t NodeNumbers::lookUp(const DocNode& n) {
  startAt(n);
  // Chains climb from the subject and step along siblings: try the
  // neighbours of the last node asked about and of the subject before the
  // index.
  uint32_t found = neighbourNumbered(lastNumber_, n);
  if (found == kNone) found = neighbourNumbered(subjectNumber_, n);
  if (found == kNone) {
    // The table is filled once, from the first node on, and then kept up
    // with the numbering.
    indexing_ = true;
    for (; indexed_ < size(); ++indexed_) {
      if (!budget_.spend()) return kNone;
      index_.insert(t_->nodes[indexed_], indexed_);
    }
    found = index_.find(&n);
    // A node not numbered yet lies further on.
    while (found == kNone && numberNext()) {
      if (!budget_.spend()) return kNone;
      if (t_->nodes.back() == &n) found = size() - 1;
    }
  }
  lastLookup_ = &n;
  lastNumber_ = found;
  return found;
}

uint32_t NodeNumbers::neighbourNumbered(uint32_t known, const DocNode& n) {
  // The subject may lie a little past the nodes numbered so far.
  if (known == kNone || !reach(known) || known >= size()) return kNone;
  const DocNode* k = t_->nodes[known];
  if (k->parent() == &n) return t_->parentOf[known];
  if (k->firstChild() == &n) return reach(known + 1) ? known + 1 : kNone;
  if (k->prevSibling() == &n) {
    // Node known - 1 is the last one inside n's subtree: climb from it to
    // the sibling.
    const uint32_t parent = t_->parentOf[known];
    uint32_t j = known - 1;
    while (t_->parentOf[j] != parent) j = t_->parentOf[j];
    return j;
  }
  if (k->nextSibling() == &n) {
    if (!close(known)) return kNone;
    return t_->subtreeEnd[known] < size() || reach(t_->subtreeEnd[known]) ? t_->subtreeEnd[known] : kNone;
  }
  return kNone;
}

}  // namespace selector
