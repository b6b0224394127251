#pragma once
// ContainsWalk: finds the nodes whose lower-cased deep text holds a short
// text, in one pre-order walk over the tree, taken in steps: it walks only
// as far as the nodes asked about need, and it hands on the nodes found in
// document order as their answer becomes known.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/dom.hpp"
#include "selector/text_probe.hpp"
#include "selector/work_budget.hpp"

namespace selector {

// ":contains" texts up to this length are found by the walk, which keeps
// only the last few bytes of the text before each node; longer ones are
// searched in the lower-cased document text, so that the work per text node
// stays small.
inline constexpr size_t kStreamedText = 64;

// Not copyable (no need): it holds the walk's position and buffers.
class ContainsWalk {
 public:
  // A node the walk found, with its pre-order number.
  using Found = std::pair<uint32_t, const document::DocNode*>;

  // A walk over the tree under `top` (a node without parent), numbering
  // its nodes in pre-order from 0, for `needle` (lower case, not empty, at
  // most kStreamedText bytes). With `collect`, the nodes found are also
  // kept for takeFound. Spends from `budget`, which must outlive it.
  ContainsWalk(std::string_view needle, const document::DocNode& top, bool collect, WorkBudget& budget);
  ContainsWalk(const ContainsWalk&) = delete;
  ContainsWalk& operator=(const ContainsWalk&) = delete;

  // Walks on until whether node `i` holds the text is known. Returns false
  // when the budget stopped it first.
  bool decide(uint32_t i);
  // Whether node `i` (decided) holds the text.
  bool holds(uint32_t i) const { return i < flags_.size() && flags_[i] != 0; }

  // Walks one node further; false once the walk is over.
  bool step();
  // Walks on until a node is found, the walk is over or the budget saw a
  // stop.
  void stepUntilFound();
  // Whether the walk is over.
  bool done() const { return node_ == nullptr; }
  // With `collect`: the nodes found since the last call, in document order;
  // every node before the walk's position that holds the text and is not
  // among them was handed on before.
  std::vector<Found>& takeFound() { return found_; }

 private:
  // An element open during the walk: its number and the index of the
  // first text node after its start.
  struct OpenText {
    uint32_t number;
    uint32_t firstText;
    const document::DocNode* node;
  };

  // Marks the open elements whose first text node is at or before text
  // node `firstText`: an occurrence starting there lies in each.
  void markFrom(uint32_t firstText);
  void mark(uint32_t number, const document::DocNode* node);
  // Whether element `i` (visited) is still open: its subtree not passed.
  bool open(uint32_t i) const;
  void visitText(uint32_t i, const document::DocNode& n);
  // For a text node that cannot hold the text itself: when its first
  // keep_ bytes (needed only when `spanning`) and its last keep_ bytes are
  // ASCII, lower-cases them into headBytes_ and tailBytes_ and returns
  // true; they are then the ends of the lower-cased node.
  bool asciiEnds(std::string_view raw, bool spanning);

  std::string needle_;
  const document::DocNode* top_;
  bool collect_;
  WorkBudget& budget_;
  TextProbe probe_;
  size_t probeAt_ = 0;
  size_t keep_;      // the bytes of text kept before each node: the text's length less one
  size_t endBytes_;  // raw bytes enough to lower-case at least keep_ bytes

  const document::DocNode* node_;  // the next node to visit, null at the end
  std::vector<uint8_t> flags_;     // by number, for the nodes visited: whether they hold the text
  std::vector<OpenText> openText_;
  size_t marked_ = 0;               // openText_[0, marked_) are known to hold the text
  uint32_t texts_ = 0;              // text nodes visited
  std::string tail_;                // the last bytes of the lower-cased text so far
  std::vector<uint32_t> tailFrom_;  // for each, the index of its text node
  std::string window_;
  std::string scratch_;
  std::string headBytes_;
  std::string tailBytes_;
  std::vector<Found> found_;
};

}  // namespace selector
