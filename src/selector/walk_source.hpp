#pragma once
// WalkSource: a search by one walk of the tree in document order, taken in
// steps. Each node the walk reaches is offered to the plan's chains (the
// top-down ones by the bits its parent carries, the others through
// accepts), and the entries it yields are appended as the walk passes it:
// the node itself, the text nodes taken by "::text" (which the open nodes
// mark for their children or their whole subtree) and the values taken by
// "::attr()". One walk finds the matches and puts every entry in order.

#include <cstdint>
#include <vector>

#include "document/dom.hpp"
#include "selector/accepts.hpp"
#include "selector/entry_source.hpp"
#include "selector/plan.hpp"
#include "selector/work_budget.hpp"

namespace selector {

class WalkSource final : public EntrySource {
 public:
  // A walk of the subtrees of the element children of `root` for `plan`,
  // matching with `context` and spending from `budget` (the context's);
  // all must outlive it.
  WalkSource(const SearchPlan& plan, const document::DocNode& root, MatchContext& context, WorkBudget& budget);

  bool fill(std::vector<Entry>& out, size_t until) override;

 private:
  // What an open node hands down to its children: the top-down bits (see
  // ChainPlan) below kFlagBits, and above them what it takes of the text
  // below it: its text children, or every text node below it.
  using Frame = uint64_t;
  static constexpr Frame kTakeTextChildren = Frame{1} << kFlagBits;
  static constexpr Frame kTakeTextBelow = Frame{1} << (kFlagBits + 1);
  static constexpr Frame kTakes = kTakeTextChildren | kTakeTextBelow;

  // Works out the bits the root hands down, from its ancestors'.
  bool start();
  // Offers `n` (searched) to the chains: appends its entries to `out` and
  // sets what it hands down to its children in `child`. False, appending
  // nothing, when the budget saw a stop.
  bool offer(const document::DocNode& n, Frame& child, std::vector<Entry>& out);

  // Moves the walk past `n`, which has no children, calling left(node) for
  // each node whose subtree ends with it, and sets whether the next node
  // is searched.
  template <typename Left>
  void passLeaf(const document::DocNode& n, Left left);

  // fill for a lone type selector from the tag table: the walk compares
  // tag ids, with no frames and no numbers; a text node is taken by its
  // parent's tag, or by the count of matches open around it.
  bool fillByTag(std::vector<Entry>& out, size_t until);
  // Appends the attribute values of the matches in matched_ (fillByTag for
  // "::attr()") and empties it.
  void flushAttributes(std::vector<Entry>& out);
  // Whether one of the chains `chains` accepts `n`, whose parent hands
  // down `parentFlags`.
  bool matches(const std::vector<uint32_t>& chains, const document::DocNode& n, uint64_t parentFlags);
  // The bits `n` hands down, from its parent's.
  uint64_t flagsOf(const document::DocNode& n, uint64_t parentFlags);

  const SearchPlan& plan_;
  const document::DocNode& root_;
  MatchContext& context_;
  WorkBudget& budget_;
  bool started_ = false;
  // The root is the top of its tree: the walk hands each node its number.
  bool numbered_;
  const document::DocNode* node_;                  // the next node to offer, null at the end
  uint32_t number_;                                // its pre-order number in the tree
  bool searched_;                                  // whether it lies below an element child of the root
  bool wholeOnly_;                                 // whether the plan yields whole nodes only
  std::vector<Frame> open_;                        // the open nodes' words, the root's at the bottom
  std::vector<uint8_t> atNode_;                    // scratch: per attribute name, whether the node is a match
  size_t matchesOpen_ = 0;                         // fillByTag: the matches open around the node
  std::vector<const document::DocNode*> matched_;  // fillByTag: matches whose values are still to take
};

}  // namespace selector
