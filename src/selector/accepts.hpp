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

namespace selector {

// The facts and scratch buffers of one context (defined with accepts).
struct MatchState;

// What one query keeps while it matches: facts about the tree worked out on
// first need (a numbering of the nodes, the document's text concatenated
// once, sibling positions, where each ":contains" text occurs) and scratch
// buffers. A context serves one tree, which must not change while the
// context lives, and the groups matched with it must outlive it. Not
// copyable; not for use by two threads at once.
class MatchContext {
 public:
  MatchContext();
  ~MatchContext();
  MatchContext(const MatchContext&) = delete;
  MatchContext& operator=(const MatchContext&) = delete;

  // Numbers the nodes of the tree whose top (a node without parent) is
  // `top` in pre-order, the top being 0, and returns how many there are.
  // Numbering first lets a search hand each node over with its number,
  // which saves looking it up.
  uint32_t numberTree(const document::DocNode& top);
  // Uses `numbering` (of the whole tree matched, outliving the context)
  // instead of numbering the tree itself; only before any matching.
  void borrowNumbering(const TreeNumbering& numbering);
  // Declares that `node`, of number `i`, is the node about to be offered.
  void setSubject(const document::DocNode& node, uint32_t i);

  // Makes the search remember the outcome of every Descendant and
  // SubsequentSibling combinator per start node from the beginning, rather
  // than once climbing the tree begins to dominate. Results are the same;
  // for tests of that path.
  void rememberFromStart();

  // For a ":contains" test on deep text: appends every node below `top` (a
  // node without parent) that the test accepts, in document order, except
  // children of `top` that are not elements; returns false, appending
  // nothing, for tests it does not handle.
  bool findContaining(const SimpleTest& test, const document::DocNode& top,
                      std::vector<const document::DocNode*>& out);

 private:
  friend bool accepts(const SimpleTest& test, const document::DocNode& node, MatchContext& context);
  friend bool accepts(const QueryChain& chain, const document::DocNode& node, MatchContext& context);

  MatchState& state() { return *state_; }

  std::unique_ptr<MatchState> state_;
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
