/*
 * Keeps one byte array per chain and compound, indexed by node number: memoFor finds or makes the
 * array, record fills it along the path of a search, and value reads it back.
 */
#include "selector/chain_memo.hpp"

#include <algorithm>

namespace selector {

using document::DocNode;

int ChainMemos::memoFor(const QueryChain& chain, size_t compound, const DocNode& someNode) {
  for (size_t i = 0; i < memos_.size(); ++i) {
    // Chains are compared by address, so a chain must stay in place while its memos are in use.
    if (memos_[i].chain == &chain && memos_[i].compound == compound) return static_cast<int>(i);
  }
  // Comes after the lookup, so existing memos are still found once all 32 are taken.
  if (memos_.size() >= kMaxMemos) return -1;
  numbers_.startAt(someNode);
  memos_.push_back(Memo{&chain, compound, {}});
  return static_cast<int>(memos_.size() - 1);
}

uint8_t ChainMemos::value(int memo, const DocNode& n) {
  const uint32_t i = numbers_.numberOf(n);
  const std::vector<uint8_t>& values = memos_[static_cast<size_t>(memo)].values;
  return i < values.size() ? values[i] : 0;
}

void ChainMemos::record(int memo, const DocNode* first, const DocNode* last, bool upward, uint8_t value) {
  std::vector<uint8_t>& values = memos_[static_cast<size_t>(memo)].values;
  for (const DocNode* y = first; y != nullptr; y = upward ? y->parent() : y->prevSibling()) {
    const uint32_t i = numbers_.numberOf(*y);
    if (i == NodeNumbers::kNone) return;
    // The values grow with the numbering.
    if (i >= values.size()) values.resize(std::max<size_t>(numbers_.size(), i + 1));
    values[i] = value;
    if (y == last) break;
  }
}

}  // namespace selector
