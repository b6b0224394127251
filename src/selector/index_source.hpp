#pragma once
// IndexSource: a search from a DocumentIndex, taken in steps. Each chain
// draws the candidates for its compounds from the index's lists (by id,
// class, attribute key or tag name, the shortest that applies), in number
// order: matched from its subject outward, or top down, compound by
// compound from the left, where the left lists are short. The chains'
// matches are merged in document order, and the entries that ::text and
// ::attr() take are found from the matches by node number, so that the
// first entries of an answer cost about as much as they are many, and no
// step looks at the rest of the tree.

#include <cstddef>
#include <memory>
#include <vector>

#include "selector/accepts.hpp"
#include "selector/document_index.hpp"
#include "selector/entry_source.hpp"
#include "selector/plan.hpp"
#include "selector/work_budget.hpp"

namespace selector {

// A stream of node numbers in increasing order, and what such streams
// share (defined with IndexSource).
class NumberStream;
struct StreamContext;

class IndexSource final : public EntrySource {
 public:
  // Whether a search for `plan` can be made from an index: every chain's
  // subject is an element, which the index lists.
  static bool serves(const SearchPlan& plan);

  // The search for `plan` (served) from `index`, matching with `context`
  // (which must use the index's numbering) and spending from `budget` (the
  // context's); all must outlive it.
  IndexSource(const SearchPlan& plan, const DocumentIndex& index, MatchContext& context, WorkBudget& budget);
  ~IndexSource() override;

  bool fill(std::vector<Entry>& out, size_t until) override;

 private:
  // Appends the entries of node `number`, the head of some streams, and
  // takes it from them.
  void emit(uint32_t number, std::vector<Entry>& out);
  // fill when `s` is the only stream.
  bool fillFromOne(NumberStream& s, std::vector<Entry>& out, size_t until);

  const SearchPlan& plan_;
  const TreeNumbering& numbering_;
  std::unique_ptr<StreamContext> shared_;
  // The matches of each kind of chain; null where the plan has none.
  std::unique_ptr<NumberStream> whole_;
  std::vector<std::unique_ptr<NumberStream>> attr_;  // one per attribute name
  // The text nodes taken by "::text" and " ::text", merged.
  std::unique_ptr<NumberStream> text_;
  std::vector<NumberStream*> streams_;  // all of the above
  // The streams are asked for a number up to next_ + stride_: next_ is one
  // past the last node handed on, and the stride grows while none is found.
  static constexpr uint32_t kStride = 256;
  uint32_t next_ = 0;
  uint32_t stride_ = kStride;
};

}  // namespace selector
