#pragma once
// ContainsSource: the answer to a lone ":contains" with a short text, by
// the walk that finds where the text occurs (ContainsWalk) instead of
// asking about every node.

#include <cstddef>
#include <vector>

#include "document/dom.hpp"
#include "selector/contains_walk.hpp"
#include "selector/entry_source.hpp"
#include "selector/query.hpp"
#include "selector/work_budget.hpp"

namespace selector {

class ContainsSource final : public EntrySource {
 public:
  // The nodes below `top` (a node without parent) whose deep text holds
  // the text of `test` (a TextContains test of deep text, its text not
  // empty and at most kStreamedText bytes), except children of `top` that
  // are not elements. Spends from `budget`, which must outlive it.
  ContainsSource(const SimpleTest& test, const document::DocNode& top, WorkBudget& budget);

  bool fill(std::vector<Entry>& out, size_t until) override;

 private:
  const document::DocNode& top_;
  WorkBudget& budget_;
  ContainsWalk walk_;
};

}  // namespace selector
