#pragma once
// TreeFacts: facts about the whole tree that the tests look up by node
// number (sibling positions, the document's text concatenated once, where a
// text occurs in it, sets of nodes a test accepts), each worked out on first
// need and kept for the rest of the query.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/dom.hpp"
#include "selector/contains_walk.hpp"
#include "selector/node_numbers.hpp"
#include "selector/query.hpp"

namespace selector {

class TreeFacts {
 public:
  // A 1-based position among counted siblings and their number.
  struct Rank {
    uint32_t pos = 0;  // 0 until worked out
    uint32_t count = 0;
  };

  // Per test, a fact worked out once for every node of the tree.
  struct NodeSet {
    const SimpleTest* test;
    std::vector<uint32_t> members;  // numbers of the nodes in the set, increasing
    std::vector<uint8_t> flags;     // or, by node number, whether the node is in it
  };

  // Facts are kept by the node numbers of `numbers`, which must outlive this.
  explicit TreeFacts(NodeNumbers& numbers) : numbers_(numbers) {}
  TreeFacts(const TreeFacts&) = delete;
  TreeFacts& operator=(const TreeFacts&) = delete;

  // The rank of element `n`, whose parent is an element, among its
  // siblings of any tag or (ofType) of its own tag; null for a node outside
  // the numbered tree.
  const Rank* rankOf(const document::DocNode& n, bool ofType);

  // The deep text of `n` as a range [start, end) of documentText(lower);
  // false when the deep text is empty by kind or `n` is outside the tree.
  bool deepRange(const document::DocNode& n, bool lower, size_t& start, size_t& end);

  // The text of all text nodes in document order, as written or
  // lower-cased (after deepRange with the same `lower`).
  std::string_view documentText(bool lower) const { return lower ? lowerText_ : rawText_; }

  // Where `test`'s text occurs in the lower-cased document text, overlaps
  // included, in increasing order (after deepRange with lower-casing).
  const std::vector<size_t>& occurrencesOf(const SimpleTest& test);

  // By node number of the tree of `from`: whether the node's lower-cased
  // deep text holds `test`'s text (not empty, at most kStreamedText bytes).
  // With `found`, the nodes that do are also added there with their
  // numbers, in no particular order, and the walk runs anew.
  const std::vector<uint8_t>& containsFlagsOf(
      const SimpleTest& test, const document::DocNode& from,
      std::vector<std::pair<uint32_t, const document::DocNode*>>* found = nullptr);

  // The set kept for `test`, or null.
  const NodeSet* findNodeSet(const SimpleTest& test) const;
  // Keeps `set`; the result stays valid as more sets are added.
  const NodeSet& addNodeSet(NodeSet set) { return nodeSets_.emplace_back(std::move(set)); }

 private:
  // Per ":contains" test with a short text, by node number: whether the
  // node's deep text holds the text.
  struct ContainsFlags {
    const SimpleTest* test;
    std::vector<uint8_t> flags;
  };
  struct Occurrences {
    const SimpleTest* test;
    std::vector<size_t> starts;
  };

  void buildText(bool lower);
  void countChildren(uint32_t p);
  void countTypes(uint32_t p);

  NodeNumbers& numbers_;
  std::deque<NodeSet> nodeSets_;  // a deque: sets stay in place as more are added

  // before[i] is where node i's deep text starts in the text, and
  // before[size] is the total; empty until the text is built.
  std::string rawText_;
  std::vector<size_t> rawBefore_;
  std::string lowerText_;
  std::vector<size_t> lowerBefore_;
  std::vector<Occurrences> occurrences_;
  std::vector<ContainsFlags> containsFlags_;
  ContainsWalk walk_;

  std::vector<Rank> childRanks_;  // among the parent's element children
  std::vector<Rank> typeRanks_;   // among those of the same tag name
  std::array<uint32_t, document::kTagCount> knownTypeCounts_{};
  std::unordered_map<std::string_view, uint32_t> typeCounts_;
};

}  // namespace selector
