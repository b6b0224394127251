#pragma once
// TreeFacts: facts about the tree that the tests look up by node number
// (sibling positions, the document's text concatenated, where a text occurs
// in it, which nodes hold a ":contains" text, the node sets of ":has" and
// ":lang"), each worked out on first need, only as far as the nodes asked
// about need it, and kept for the rest of the search.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/contains_walk.hpp"
#include "selector/node_numbers.hpp"
#include "selector/query.hpp"
#include "selector/sibling_ranks.hpp"
#include "selector/work_budget.hpp"

namespace selector {

class TreeFacts {
 public:
  // What is kept for one test of the search:
  //   ":has": the numbers of the nodes its group accepts, increasing, for
  //     every node numbered below `frontier` (all of them tried);
  //   ":lang": by node number, whether the node or an ancestor is in the
  //     language, for the nodes below `frontier`.
  struct NodeSet {
    const SimpleTest* test;
    std::vector<uint32_t> members;
    std::vector<uint8_t> flags;
    uint32_t frontier = 0;
  };

  // Facts are kept by the node numbers of `numbers`, and spend from
  // `budget`; both must outlive this.
  TreeFacts(NodeNumbers& numbers, WorkBudget& budget);
  ~TreeFacts();
  TreeFacts(const TreeFacts&) = delete;
  TreeFacts& operator=(const TreeFacts&) = delete;

  SiblingRanks& ranks() { return ranks_; }

  // Whether the lower-cased deep text of node `i` (an element or text node
  // of the numbered tree) holds `test`'s text (not empty, at most
  // kStreamedText bytes): sets `holds` and returns true, or returns false
  // when the budget stopped it first.
  bool containsShort(const SimpleTest& test, uint32_t i, bool& holds);

  // The deep text of node `i` (an element or text node of the numbered
  // tree) as the range [start, end) of documentText(lower). Returns false
  // when the budget stopped it first.
  bool deepRange(uint32_t i, bool lower, size_t& start, size_t& end);
  // The text of the text nodes in document order, as written or
  // lower-cased, as far as deepRange has needed it.
  std::string_view documentText(bool lower) const { return text(lower).text; }

  // Whether `test`'s text occurs within [start, end) of the lower-cased
  // document text (a range deepRange gave): sets `holds` and returns true,
  // or returns false when the budget stopped it first.
  bool occursIn(const SimpleTest& test, size_t start, size_t end, bool& holds);

  // The set kept for `test`, made empty on first need. It stays in place
  // as more sets are made.
  NodeSet& nodeSetOf(const SimpleTest& test);

 private:
  // The text of the first nodes concatenated, and where each node's text
  // starts in it: as many nodes as `before` has entries.
  struct Text {
    std::string text;
    std::vector<size_t> before;
    // Where node `k` (at most the number of nodes taken in) starts.
    size_t start(uint32_t k) const { return k < before.size() ? before[k] : text.size(); }
  };
  // Where a long ":contains" text occurs in the lower-cased text: every
  // start of an occurrence that ends at or before `searched`.
  struct Occurrences {
    const SimpleTest* test;
    std::vector<size_t> starts;
    size_t searched = 0;
  };
  struct Walk {
    const SimpleTest* test;
    std::unique_ptr<ContainsWalk> walk;
  };

  const Text& text(bool lower) const { return lower ? lower_ : raw_; }
  // Extends the text to the first `nodes` nodes (numbered); false when
  // stopped.
  bool extendText(Text& t, bool lower, uint32_t nodes);

  NodeNumbers& numbers_;
  WorkBudget& budget_;
  SiblingRanks ranks_;
  Text raw_;
  Text lower_;
  std::vector<Occurrences> occurrences_;
  std::vector<Walk> walks_;
  std::deque<NodeSet> nodeSets_;  // a deque: sets stay in place as more are added
};

}  // namespace selector
