#pragma once
// NodeNumbers: a pre-order numbering of one document tree, made on first
// need, so that facts about the tree can be kept in plain arrays by node
// number and a subtree is a range of numbers.

#include <cstdint>
#include <vector>

#include "document/dom.hpp"

namespace selector {

class NodeNumbers {
 public:
  // The number of a node that is not in the numbered tree.
  static constexpr uint32_t kNone = UINT32_MAX;

  NodeNumbers() = default;
  // Not copyable: a numbering is large, and lookups hold positions into it.
  NodeNumbers(const NodeNumbers&) = delete;
  NodeNumbers& operator=(const NodeNumbers&) = delete;

  // Whether the tree has been numbered.
  bool ready() const { return numbered_; }

  // Numbers the tree that `any` belongs to, from its top (the ancestor
  // without parent, number 0), unless a tree has been numbered already.
  void numberTreeOf(const document::DocNode& any);

  // How many nodes were numbered (0 before numbering).
  uint32_t size() const { return static_cast<uint32_t>(nodes_.size()); }
  // The node of number `i` (below size()).
  const document::DocNode* node(uint32_t i) const { return nodes_[i]; }
  // One past the last number inside the subtree of node `i`.
  uint32_t subtreeEnd(uint32_t i) const { return subtreeEnd_[i]; }
  // The number of node `i`'s parent, kNone for the top.
  uint32_t parent(uint32_t i) const { return parentOf_[i]; }
  // The top of the numbered tree (null before numbering).
  const document::DocNode* top() const { return top_; }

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
    for (uint32_t c = p + 1; c < subtreeEnd_[p]; c = subtreeEnd_[c]) {
      if (nodes_[c]->kind == document::NodeKind::Element) visit(c);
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

  const document::DocNode* top_ = nullptr;
  bool numbered_ = false;
  bool indexed_ = false;
  PointerIndex index_;
  std::vector<const document::DocNode*> nodes_;
  std::vector<uint32_t> subtreeEnd_;
  std::vector<uint32_t> parentOf_;
  const document::DocNode* subject_ = nullptr;
  uint32_t subjectNumber_ = kNone;
  const document::DocNode* lastLookup_ = nullptr;
  uint32_t lastNumber_ = kNone;
};

}  // namespace selector
