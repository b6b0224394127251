#pragma once
// A pre-order numbering of one document tree, so that facts about the tree
// can be kept in plain arrays by node number and a subtree is a range of
// numbers. TreeNumbering is a whole numbering, made at once (the
// DocumentIndex keeps one); NodeNumbers is one search's view of a
// numbering: borrowed whole from an index, or made of its own as far as the
// search has needed it, so that a search that stops early numbers little.

#include <atomic>
#include <cstdint>
#include <vector>

#include "document/dom.hpp"
#include "selector/work_budget.hpp"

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

  // Numbering spends from `budget`, which must outlive this.
  explicit NodeNumbers(WorkBudget& budget) : budget_(budget) {}
  // Not copyable: a numbering is large, and lookups hold positions into it.
  NodeNumbers(const NodeNumbers&) = delete;
  NodeNumbers& operator=(const NodeNumbers&) = delete;

  // Uses `numbering` (whole, of the tree the search runs on, outliving
  // this) instead of numbering the tree itself. Only before any lookup.
  void borrow(const TreeNumbering& numbering);

  // Starts numbering the tree that `any` belongs to, from its top (the
  // ancestor without parent, number 0), unless a numbering was started or
  // borrowed already. Numbers nothing yet.
  void startAt(const document::DocNode& any);
  // Whether a numbering was started or borrowed.
  bool started() const { return t_->top != nullptr; }
  // The top of the tree numbered (null before a numbering is started).
  const document::DocNode* top() const { return t_->top; }

  // How many nodes are numbered so far, and whether that is all of them.
  uint32_t size() const { return static_cast<uint32_t>(t_->nodes.size()); }
  bool complete() const { return complete_; }

  // Numbers on (after startAt or borrow) until node `i` exists or every
  // node is numbered. Returns false when the budget stopped it first.
  bool reach(uint32_t i) { return i < size() || complete_ || extendTo(i); }
  // Numbers on until the subtree of node `i` (numbered) is numbered to its
  // end, so that subtreeEnd(i) is known. Returns false when the budget
  // stopped it first.
  bool close(uint32_t i) { return closed(i) || extendPast(i); }
  // Whether the subtree of node `i` (numbered) is numbered to its end.
  bool closed(uint32_t i) const { return t_->subtreeEnd[i] != kOpen; }

  // The node of number `i` (below size()).
  const document::DocNode* node(uint32_t i) const { return t_->nodes[i]; }
  // One past the last number inside the subtree of node `i` (closed).
  uint32_t subtreeEnd(uint32_t i) const { return t_->subtreeEnd[i]; }
  // The number of node `i`'s parent, kNone for the top.
  uint32_t parent(uint32_t i) const { return t_->parentOf[i]; }

  // Declares that `node` has number `i` and is the node being offered to
  // the matcher now (null: none): a search that walks the tree in pre-order
  // knows each node's number, which saves looking it up. Only once a
  // numbering is started or borrowed.
  void setSubject(const document::DocNode* node, uint32_t i) {
    subject_ = node;
    subjectNumber_ = i;
  }
  const document::DocNode* subject() const { return subject_; }
  uint32_t subjectNumber() const { return subjectNumber_; }

  // The number of `n`, a node of the numbered tree, numbering on as far as
  // needed to find it (starting a numbering of n's tree if none was); kNone
  // when the budget stopped the numbering first, or for a node of another
  // tree. The subject's number is given as declared, numbered or not: facts
  // kept in arrays by number call reach first.
  uint32_t numberOf(const document::DocNode& n) {
    if (&n == subject_) return subjectNumber_;
    if (&n == lastLookup_) return lastNumber_;
    return lookUp(n);
  }

 private:
  // The subtree end of a node whose subtree is not numbered to its end yet.
  static constexpr uint32_t kOpen = UINT32_MAX - 1;

  // Node identity to number: open addressing over pointers.
  class PointerIndex {
   public:
    bool empty() const { return keys_.empty(); }
    void insert(const document::DocNode* node, uint32_t value);
    uint32_t find(const document::DocNode* node) const;

   private:
    size_t slot(const document::DocNode* node) const;
    void grow();

    std::vector<const document::DocNode*> keys_;
    std::vector<uint32_t> values_;
    size_t mask_ = 0;
    size_t used_ = 0;
  };

  // Numbers the next node of the tree; false when none is left.
  bool numberNext();
  // Numbers until node `i` exists or the tree ends; false when stopped.
  bool extendTo(uint32_t i);
  // Numbers until node `i`'s subtree ends; false when stopped.
  bool extendPast(uint32_t i);
  // numberOf for a node other than the subject and the last one asked about.
  uint32_t lookUp(const document::DocNode& n);
  // The number of `n` if it is the parent, the first child, the previous
  // or the next sibling of node `known`; kNone otherwise.
  uint32_t neighbourNumbered(uint32_t known, const document::DocNode& n);

  WorkBudget& budget_;
  TreeNumbering own_;
  const TreeNumbering* t_ = &own_;
  bool complete_ = false;
  // While numbering: the next node to number and its open ancestors.
  const document::DocNode* next_ = nullptr;
  std::vector<uint32_t> open_;
  bool indexing_ = false;  // whether index_ is in use
  uint32_t indexed_ = 0;   // the nodes below this number are in index_
  PointerIndex index_;
  const document::DocNode* subject_ = nullptr;
  uint32_t subjectNumber_ = kNone;
  const document::DocNode* lastLookup_ = nullptr;
  uint32_t lastNumber_ = kNone;
};

}  // namespace selector
