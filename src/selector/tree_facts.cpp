/*
 * Works out facts about a numbered tree on first request and keeps them for later tests: sibling
 * ranks, the text of all nodes joined in number order, and results for single tests. Ranks and
 * text offsets are indexed by node number, while per-test results are found by the address of the
 * test, so a test must stay in place as long as its results are used.
 */
#include "selector/tree_facts.hpp"

#include "selector/text_fold.hpp"
#include "selector/text_probe.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

const TreeFacts::Rank* TreeFacts::rankOf(const DocNode& n, bool ofType) {
  uint32_t i = numbers_.numberedOf(n);
  if (i == NodeNumbers::kNone) return nullptr;
  std::vector<Rank>& ranks = ofType ? typeRanks_ : childRanks_;
  if (ranks.empty()) ranks.resize(numbers_.size());
  // Positions start at 1, so 0 marks a rank not counted yet. One count fills in all element
  // children of the parent, and their later lookups only read.
  if (ranks[i].pos == 0) {
    if (ofType) {
      countTypes(numbers_.parent(i));
    } else {
      countChildren(numbers_.parent(i));
    }
  }
  return &ranks[i];
}

void TreeFacts::countChildren(uint32_t p) {
  uint32_t pos = 0;
  numbers_.forEachElementChild(p, [&](uint32_t c) { childRanks_[c].pos = ++pos; });
  // The total is known only after the first pass: three element children get positions 1, 2, 3,
  // then count 3 each.
  numbers_.forEachElementChild(p, [&](uint32_t c) { childRanks_[c].count = pos; });
}

void TreeFacts::countTypes(uint32_t p) {
  // Siblings of one name are counted by tag id, or by name outside the table.
  auto countOf = [&](const DocNode& n) -> uint32_t& {
    return n.tag() != document::TagId::Unknown ? knownTypeCounts_[static_cast<size_t>(n.tag())]
                                               : typeCounts_[n.data()];
  };
  // The counters are members reused for each parent, so those of the previous one must be cleared
  // first.
  knownTypeCounts_.fill(0);
  typeCounts_.clear();
  numbers_.forEachElementChild(p, [&](uint32_t c) { typeRanks_[c].pos = ++countOf(*numbers_.node(c)); });
  // For children p, div, p the first pass gives positions 1, 1, 2 and this one counts 2, 1, 2.
  numbers_.forEachElementChild(p, [&](uint32_t c) { typeRanks_[c].count = countOf(*numbers_.node(c)); });
}

void TreeFacts::buildText(bool lower) {
  std::string& text = lower ? lowerText_ : rawText_;
  std::vector<size_t>& before = lower ? lowerBefore_ : rawBefore_;
  const uint32_t count = numbers_.size();
  // One extra entry holds the end of the text, for subtrees that reach the last node.
  before.resize(count + 1);
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DocNode* n = numbers_.node(i);
    if (n->kind() == NodeKind::Text) total += n->data().size();
  }
  text.reserve(total + total / 16);
  for (uint32_t i = 0; i < count; ++i) {
    before[i] = text.size();
    const DocNode* n = numbers_.node(i);
    if (n->kind() != NodeKind::Text) continue;
    if (lower) {
      appendLower(n->data(), text);
    } else {
      text.append(n->data());
    }
  }
  before[count] = text.size();
}

bool TreeFacts::deepRange(const DocNode& n, bool lower, size_t& start, size_t& end) {
  if (n.kind() != NodeKind::Element && n.kind() != NodeKind::Text) return false;
  uint32_t i = numbers_.numberedOf(n);
  if (i == NodeNumbers::kNone) return false;
  const std::vector<size_t>& before = lower ? lowerBefore_ : rawBefore_;
  // A built table has at least one entry even for a tree without text, so empty means not built.
  if (before.empty()) buildText(lower);
  // With root 0, element 1 holding text 2 "ab" and element 3 holding text 4 "cd", the offsets are
  // 0, 0, 0, 2, 2, 4, and element 3 gets the range 2 to 4.
  start = before[i];
  end = before[numbers_.subtreeEnd(i)];
  return true;
}

const std::vector<size_t>& TreeFacts::occurrencesOf(const SimpleTest& test) {
  for (const Occurrences& o : occurrences_) {
    if (o.test == &test) return o.starts;
  }
  Occurrences& o = occurrences_.emplace_back();
  o.test = &test;
  // lowerText_ must be built before this, as deepRange does, because the list found here is kept
  // even if it is empty.
  findAll(lowerText_, test.text, o.starts);
  return o.starts;
}

const std::vector<uint8_t>& TreeFacts::containsFlagsOf(const SimpleTest& test, const DocNode& from,
                                                       std::vector<std::pair<uint32_t, const DocNode*>>* found) {
  // A caller that wants the nodes needs the walk itself to fill `found`, so kept flags cannot
  // serve it.
  if (found == nullptr) {
    for (const ContainsFlags& c : containsFlags_) {
      if (c.test == &test) return c.flags;
    }
  }
  const DocNode* top = &from;
  while (top->parent() != nullptr) top = top->parent();
  std::vector<uint8_t> flags;
  if (numbers_.ready()) flags.reserve(numbers_.size());
  walk_.run(test.text, *top, flags, found);
  containsFlags_.push_back(ContainsFlags{&test, std::move(flags)});
  return containsFlags_.back().flags;
}

const TreeFacts::NodeSet* TreeFacts::findNodeSet(const SimpleTest& test) const {
  for (const NodeSet& set : nodeSets_) {
    if (set.test == &test) return &set;
  }
  return nullptr;
}

}  // namespace selector
