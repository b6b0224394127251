#pragma once
// accepts: whether a compiled selector accepts one node of a document tree.
// Chains are matched from the subject outward: the right-most compound is
// tried on the node, then the left part on its ancestors or previous
// siblings. Nothing here recurses over the tree.

#include <cstdint>
#include <memory>
#include <vector>

#include "document/dom.hpp"
#include "selector/node_numbers.hpp"
#include "selector/query.hpp"
#include "selector/work_budget.hpp"

namespace selector {

// The facts and scratch buffers of one context (defined with accepts).
struct MatchState;

// What one search keeps while it matches: facts about the tree worked out
// on first need and only as far as the nodes asked about need them (a
// numbering of the nodes, sibling positions, the document's text, where
// each ":contains" text occurs, the node sets of ":has" and ":lang") and
// scratch buffers. A context serves one tree, which must not change while
// the context lives, and the groups matched with it must outlive it. Not
// copyable; not for use by two threads at once.
//
// Work is spent from a budget (the search's, or one of its own that never
// stops). Once the budget has seen a stop, matching gives up: the answers
// it gives from then on mean nothing, and nothing worked out after the stop
// is kept, so the same questions asked again once the search goes on get
// the right answers.
class MatchContext {
 public:
  // A context spending from `budget` (null: a budget of its own), which
  // must outlive it.
  explicit MatchContext(WorkBudget* budget = nullptr);
  ~MatchContext();
  MatchContext(const MatchContext&) = delete;
  MatchContext& operator=(const MatchContext&) = delete;

  // Uses `numbering` (of the whole tree matched, outliving the context)
  // instead of numbering the tree itself; only before any matching.
  void borrowNumbering(const TreeNumbering& numbering);
  // Starts numbering the tree of `any` (see NodeNumbers::startAt).
  void startNumbering(const document::DocNode& any) { numbers_.startAt(any); }
  // Declares that `node`, of pre-order number `i` in its tree (the top
  // being 0), is the node about to be offered, which saves looking its
  // number up; only once its tree's numbering is started or borrowed.
  void setSubject(const document::DocNode& node, uint32_t i) { numbers_.setSubject(&node, i); }

  // Makes the search remember the outcome of every Descendant and
  // SubsequentSibling combinator per start node from the beginning, rather
  // than once climbing the tree begins to dominate. Results are the same;
  // for tests of that path.
  void rememberFromStart();

  // Whether the budget has seen a stop (see above).
  bool stopped() const { return budget_.stopped(); }

 private:
  friend bool accepts(const SimpleTest& test, const document::DocNode& node, MatchContext& context);
  friend bool accepts(const QueryChain& chain, const document::DocNode& node, MatchContext& context);

  MatchState& state() { return *state_; }

  std::unique_ptr<MatchState> state_;
  // Parts of the state, for the calls made for every node.
  NodeNumbers& numbers_;
  WorkBudget& budget_;
};

// Whether any chain of `group` accepts `node`.
bool accepts(const QueryGroup& group, const document::DocNode& node, MatchContext& context);

// The same with a context of its own, for single tests (slower when asked
// about many nodes of one tree).
bool accepts(const QueryGroup& group, const document::DocNode& node);

// Whether `chain` accepts `node` as its subject.
bool accepts(const QueryChain& chain, const document::DocNode& node, MatchContext& context);

// Whether every test of `compound` accepts `node`; an empty compound accepts
// exactly the elements.
bool accepts(const CompoundTest& compound, const document::DocNode& node, MatchContext& context);

// Whether one simple test accepts `node`. Only TextContains, TextRegex and
// Lang can accept a node that is not an element.
bool accepts(const SimpleTest& test, const document::DocNode& node, MatchContext& context);

}  // namespace selector
