#pragma once
// ChainMemos: what the chain matcher remembers about Descendant and
// SubsequentSibling combinators. A chain climbs to the top or scans all
// earlier siblings for every subject; on deep or wide trees that is
// quadratic, so once climbing dominates, the outcome of each combinator's
// search is remembered per start node and later searches stop there.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/dom.hpp"
#include "selector/node_numbers.hpp"
#include "selector/query.hpp"

namespace selector {

class ChainMemos {
 public:
  // Memos are kept by the node numbers of `numbers`, which must outlive this.
  explicit ChainMemos(NodeNumbers& numbers) : numbers_(numbers) {}
  ChainMemos(const ChainMemos&) = delete;
  ChainMemos& operator=(const ChainMemos&) = delete;

  // Whether outcomes are remembered.
  bool on() const { return on_; }
  // Remembers outcomes from now on, whatever the counts.
  void rememberFromStart() { on_ = true; }

  // Counts one subject offered to a chain, and one step of a combinator's
  // search; remembering starts once steps far outnumber subjects.
  void countSubject() { ++subjects_; }
  void countClimb() {
    ++climbSteps_;
    if (!on_ && climbSteps_ > (uint64_t{1} << 20) && climbSteps_ > 32 * subjects_) on_ = true;
  }

  // The memo of the combinator left of compound `compound` of `chain`,
  // made on first need (for the tree of `someNode`); -1 when no more memos
  // may be made.
  int memoFor(const QueryChain& chain, size_t compound, const document::DocNode& someNode);

  // What memo `memo` holds for start node `n`: 0 when nothing is known,
  // else the value recorded.
  uint8_t value(int memo, const document::DocNode& n);

  // Records `value` (not 0) in memo `memo` for every start node a search
  // went through: from `first` up the parents (`upward`) or back over the
  // previous siblings, to `last` included or to the end of that line; stops
  // early when numbering the nodes is stopped by the search's budget.
  void record(int memo, const document::DocNode* first, const document::DocNode* last, bool upward, uint8_t value);

 private:
  // Outcomes of one combinator of one chain, by start node number; values
  // beyond the end are unknown.
  struct Memo {
    const QueryChain* chain;
    size_t compound;
    std::vector<uint8_t> values;
  };
  static constexpr size_t kMaxMemos = 32;

  NodeNumbers& numbers_;
  uint64_t subjects_ = 0;
  uint64_t climbSteps_ = 0;
  bool on_ = false;
  std::vector<Memo> memos_;
};

}  // namespace selector
