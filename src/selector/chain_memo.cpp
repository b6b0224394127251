/*
 * Keeps one byte array per combinator, indexed by node number; `memoFor` yields the index that
 * `value` and `record` take.
 */
#include "selector/chain_memo.hpp"

namespace selector {

using document::DocNode;

int ChainMemos::memoFor(const QueryChain& chain, size_t compound, const DocNode& someNode) {
  for (size_t i = 0; i < memos_.size(); ++i) {
    // Chains are compared by address, so one must stay put while its memo exists.
    if (memos_[i].chain == &chain && memos_[i].compound == compound) return static_cast<int>(i);
  }
  if (memos_.size() >= kMaxMemos) return -1;
  // Numbering comes first because it sets the array's size; the initial zeros mean unknown.
  numbers_.numberTreeOf(someNode);
  memos_.push_back(Memo{&chain, compound, std::vector<uint8_t>(numbers_.size())});
  return static_cast<int>(memos_.size() - 1);
}

uint8_t ChainMemos::value(int memo, const DocNode& n) {
  uint32_t i = numbers_.numberOf(n);
  return i == NodeNumbers::kNone ? 0 : memos_[static_cast<size_t>(memo)].values[i];
}

void ChainMemos::record(int memo, const DocNode* first, const DocNode* last, bool upward, uint8_t value) {
  std::vector<uint8_t>& values = memos_[static_cast<size_t>(memo)].values;
  for (const DocNode* y = first; y != nullptr; y = upward ? y->parent() : y->prevSibling()) {
    uint32_t i = numbers_.numberOf(*y);
    if (i != NodeNumbers::kNone) values[i] = value;
    // Tested after the write, so `last` gets the value too.
    if (y == last) break;
  }
}

}  // namespace selector
