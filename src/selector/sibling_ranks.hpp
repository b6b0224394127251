#pragma once
// SiblingRanks: the positions the nth tests ask about (an element's rank
// among its parent's element children, or among those of its own name, and
// how many there are), found by stepping along the siblings from the last
// position asked about under the same parent. Asking about the children of
// a parent in order, or in reverse, costs a step or two each, and nothing
// is worked out for the rest of the tree.

#include <array>
#include <cstddef>
#include <cstdint>

#include "document/dom.hpp"
#include "selector/work_budget.hpp"

namespace selector {

class SiblingRanks {
 public:
  // A 1-based position among the counted siblings, and how many there are
  // (0 when not asked for).
  struct Rank {
    uint32_t pos = 0;
    uint32_t count = 0;
  };

  // Steps are spent from `budget`, which must outlive this.
  explicit SiblingRanks(WorkBudget& budget) : budget_(budget) {}
  SiblingRanks(const SiblingRanks&) = delete;
  SiblingRanks& operator=(const SiblingRanks&) = delete;

  // The rank of element `n`, which has a parent, among the parent's
  // element children (with `ofType`, those whose tag name is n's), counted
  // from the first; with `withCount` also their number. Returns false, with
  // `rank` unset, when the budget stopped it.
  bool rankOf(const document::DocNode& n, bool ofType, bool withCount, Rank& rank);

 private:
  // Where the last lookup among one parent's children of one kind stopped.
  struct Cursor {
    const document::DocNode* parent = nullptr;
    bool ofType = false;
    const document::DocNode* at = nullptr;  // a counted child, also naming the counted tag
    uint32_t pos = 0;                       // its rank
    uint32_t count = 0;                     // 0 until counted
  };
  static constexpr size_t kCursors = 64;

  // Whether `x` is counted by a cursor of `ofType` whose children are of
  // `like`'s name.
  static bool counted(const document::DocNode& x, const document::DocNode& like, bool ofType);
  Cursor& cursorFor(const document::DocNode& n, bool ofType);

  WorkBudget& budget_;
  std::array<Cursor, kCursors> cursors_{};
};

}  // namespace selector
