#pragma once
// A pre-order numbering of one document tree, so that facts about the tree
// can be kept in plain arrays by node number and a subtree is a range of
// numbers. TreeNumbering is the numbering itself; NodeNumbers is one
// query's view of it, made on first need or borrowed from a DocumentIndex.

#include <atomic>
#include <cstdint>
#include <vector>

#include "document/dom.hpp"

namespace selector {

// The nodes of a tree in pre-order, the top (a node without parent) being
// number 0, with each node's subtree end and parent.
struct TreeNumbering {
  const document::DocNode* top = nullptr;
  std::vector<const document::DocNode*> nodes;
  std::vector<uint32_t> subtreeEnd;  // one past the last number inside each node
  std::vector<uint32_t> parentOf;    // the parent's number, UINT32_MAX for the top

  // Numbers the tree whose top is `top` into this (which must be empty).
  // Returns false, leaving it partly filled, once `stop` (may be null) is
  // found set; it is looked at every few thousand nodes.
  bool build(const document::DocNode& top, const std::atomic<bool>* stop = nullptr) {
    return build(top, stop, [](const document::DocNode&, uint32_t) {});
  }

  // The same, calling visit(node, number) for each node as it is numbered,
  // in pre-order.
  template <typename Visit>
  bool build(const document::DocNode& top, const std::atomic<bool>* stop, Visit visit);

  // Bytes held by the three arrays.
  size_t memoryBytes() const;
};

template <typename Visit>
bool TreeNumbering::build(const document::DocNode& from, const std::atomic<bool>* stop, Visit visit) {
  constexpr uint32_t kStopCheck = 4096;
  top = &from;
  // Counting first costs a walk but saves growing three large arrays.
  size_t count = 0;
  for (const document::DocNode* x = top; x != nullptr;) {
    if (++count % kStopCheck == 0 && stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    x = document::nextInTree(x, top);
  }
  nodes.reserve(count);
  subtreeEnd.reserve(count);
  parentOf.reserve(count);
  std::vector<uint32_t> open;
  const document::DocNode* n = top;
  while (true) {
    const uint32_t i = static_cast<uint32_t>(nodes.size());
    if (i % kStopCheck == 0 && stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    nodes.push_back(n);
    subtreeEnd.push_back(i + 1);
    parentOf.push_back(open.empty() ? UINT32_MAX : open.back());
    visit(*n, i);
    if (n->firstChild() != nullptr) {
      open.push_back(i);
      n = n->firstChild();
      continue;
    }
    n = document::nextAfterSubtree(n, top, [&](const document::DocNode*) {
      subtreeEnd[open.back()] = static_cast<uint32_t>(nodes.size());
      open.pop_back();
    });
    if (n == nullptr) break;
  }
  return true;
}

class NodeNumbers {
 public:
  // The number of a node that is not in the numbered tree.
  static constexpr uint32_t kNone = UINT32_MAX;

  NodeNumbers() = default;
  // Not copyable: a numbering is large, and lookups hold positions into it.
  NodeNumbers(const NodeNumbers&) = delete;
  NodeNumbers& operator=(const NodeNumbers&) = delete;

  // Uses `numbering` (complete, of the tree the query runs on, outliving
  // this) instead of numbering the tree itself. Only before any lookup.
  void borrow(const TreeNumbering& numbering) {
    t_ = &numbering;
    numbered_ = true;
  }

  // Whether the tree has been numbered.
  bool ready() const { return numbered_; }

  // Numbers the tree that `any` belongs to, from its top (the ancestor
  // without parent, number 0), unless a tree has been numbered already.
  void numberTreeOf(const document::DocNode& any);

  // How many nodes were numbered (0 before numbering).
  uint32_t size() const { return static_cast<uint32_t>(t_->nodes.size()); }
  // The node of number `i` (below size()).
  const document::DocNode* node(uint32_t i) const { return t_->nodes[i]; }
  // One past the last number inside the subtree of node `i`.
  uint32_t subtreeEnd(uint32_t i) const { return t_->subtreeEnd[i]; }
  // The number of node `i`'s parent, kNone for the top.
  uint32_t parent(uint32_t i) const { return t_->parentOf[i]; }
  // The top of the numbered tree (null before numbering).
  const document::DocNode* top() const { return t_->top; }

  // Declares that `node` has number `i` and is the node being offered to
  // the matcher now (null: none): a search that walks the tree in pre-order
  // knows each node's number, which saves looking it up. Valid also before
  // numbering.
  void setSubject(const document::DocNode* node, uint32_t i) {
    subject_ = node;
    subjectNumber_ = i;
  }
  const document::DocNode* subject() const { return subject_; }
  uint32_t subjectNumber() const { return subjectNumber_; }

  // The number of `n`: the subject's as declared, otherwise looked up, the
  // tree being numbered first if need be; kNone for a node of another tree.
  uint32_t numberOf(const document::DocNode& n) {
    if (&n == subject_) return subjectNumber_;
    if (&n == lastLookup_) return lastNumber_;
    return lookUp(n);
  }

  // The same, but always numbering the tree first: for facts that need
  // every node's number, not only the subject's.
  uint32_t numberedOf(const document::DocNode& n) {
    if (!numbered_) numberTreeOf(n);
    return numberOf(n);
  }

  // Calls visit(c) for the number c of every element child of node `p`, in
  // order: the first child is p + 1, and each next sibling follows the
  // previous one's subtree.
  template <typename Visit>
  void forEachElementChild(uint32_t p, Visit visit) const {
    for (uint32_t c = p + 1; c < t_->subtreeEnd[p]; c = t_->subtreeEnd[c]) {
      if (t_->nodes[c]->kind() == document::NodeKind::Element) visit(c);
    }
  }

 private:
  // Node identity to number: open addressing over pointers.
  class PointerIndex {
   public:
    void reset(size_t count);
    void insert(const document::DocNode* node, uint32_t value);
    uint32_t find(const document::DocNode* node) const;

   private:
    size_t slot(const document::DocNode* node) const;

    std::vector<const document::DocNode*> keys_;
    std::vector<uint32_t> values_;
    size_t mask_ = 0;
  };

  // numberOf for a node other than the subject and the last one asked about.
  uint32_t lookUp(const document::DocNode& n);
  // The number of `n` if it is the parent of node `child`.
  uint32_t parentNumbered(uint32_t child, const document::DocNode& n) const;

  TreeNumbering own_;
  const TreeNumbering* t_ = &own_;
  bool numbered_ = false;
  bool indexed_ = false;
  PointerIndex index_;
  const document::DocNode* subject_ = nullptr;
  uint32_t subjectNumber_ = kNone;
  const document::DocNode* lastLookup_ = nullptr;
  uint32_t lastNumber_ = kNone;
};

}  // namespace selector
