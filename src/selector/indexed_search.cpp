#include "selector/indexed_search.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "selector/test_traits.hpp"

namespace selector {

using document::DocNode;

namespace {

using List = DocumentIndex::List;

// Where the candidates of one compound come from: an index list that holds
// every element the compound accepts, and whether the list alone decides
// it (a compound of that one test).
struct Source {
  List list;
  bool decides = false;
  bool everyElement = false;  // no test has a list of its own
};

// The list of `test`, if the index has one holding every element it
// accepts; `exact` tells whether the list holds no other.
std::optional<List> listOf(const SimpleTest& test, const DocumentIndex& index, bool& exact) {
  exact = true;
  switch (test.kind) {
    case TestKind::Tag: return index.byTag(test.tag, test.text);
    case TestKind::Id: return index.byId(test.text);
    case TestKind::Class:
      // An empty class would match the empty pieces, which are not listed.
      if (test.text.empty()) return std::nullopt;
      return index.byClass(test.text);
    case TestKind::Attr:
      // Every operator but "!=" needs the attribute to be there.
      if (test.op == AttrOp::NotEquals) return std::nullopt;
      exact = test.op == AttrOp::Exists;
      return index.withAttr(test.key);
    case TestKind::Not:
    case TestKind::Has:
    case TestKind::HasChild:
    case TestKind::TextContains:
    case TestKind::TextRegex:
    case TestKind::Nth:
    case TestKind::OnlyChild:
    case TestKind::Input:
    case TestKind::Empty:
    case TestKind::Root:
    case TestKind::Link:
    case TestKind::Enabled:
    case TestKind::Disabled:
    case TestKind::Checked:
    case TestKind::Lang:
    case TestKind::Never: return std::nullopt;
  }
  return std::nullopt;
}

// The shortest list for `compound`; every element when no test has one but
// the compound accepts elements only; nothing when it may accept other
// nodes.
std::optional<Source> sourceOf(const CompoundTest& compound, const DocumentIndex& index) {
  std::optional<Source> best;
  bool elementsOnly = compound.tests.empty();
  for (const SimpleTest& t : compound.tests) {
    elementsOnly = elementsOnly || traitsOf(t.kind).elementsOnly;
    bool exact = false;
    std::optional<List> list = listOf(t, index, exact);
    if (list.has_value() && (!best.has_value() || list->size() < best->list.size())) {
      best = Source{*list, exact && compound.tests.size() == 1};
    }
  }
  if (best.has_value()) return best;
  if (elementsOnly) return Source{index.elements(), compound.tests.empty(), true};
  return std::nullopt;
}

// A set of node numbers, increasing: a list of the index itself or one of
// its own.
class NumberSet {
 public:
  explicit NumberSet(List borrowed = {}) : view_(borrowed) {}
  explicit NumberSet(std::vector<uint32_t> owned) : owned_(std::move(owned)), view_(owned_) {}
  // A moved vector keeps its buffer, so a view into owned_ survives moves.
  NumberSet(NumberSet&&) noexcept = default;
  NumberSet& operator=(NumberSet&&) noexcept = default;
  List numbers() const { return view_; }
  NodeList toNodeList(const TreeNumbering& numbering) && {
    const List view = view_;
    return NodeList(numbering, view, std::move(owned_));
  }

 private:
  std::vector<uint32_t> owned_;
  List view_;
};

class Searcher {
 public:
  Searcher(const DocumentIndex& index, MatchContext& context)
      : index_(index), numbering_(index.numbering()), context_(context) {}

  // The numbers of the nodes `chain` accepts, or nothing when its subject
  // has no source.
  std::optional<NumberSet> chain(const QueryChain& chain) {
    const size_t last = chain.compounds.size() - 1;
    std::optional<Source> subject = sourceOf(chain.compounds[last], index_);
    if (!subject.has_value()) return std::nullopt;
    std::vector<Source> sources;
    for (size_t k = 0; k < last; ++k) {
      std::optional<Source> s = sourceOf(chain.compounds[k], index_);
      if (!s.has_value()) return fromSubject(chain, *subject);
      sources.push_back(*s);
    }
    sources.push_back(*subject);
    if (!worthTopDown(chain, sources)) return fromSubject(chain, *subject);
    NumberSet set = filter(chain.compounds[0], NumberSet(sources[0].list), sources[0].decides);
    for (size_t k = 0; k < last; ++k) {
      const List candidates = sources[k + 1].list;
      NumberSet reached = chain.combinators[k] == CombinatorKind::Descendant
                              ? withinSubtrees(set.numbers(), candidates)
                              : childrenOf(set.numbers(), candidates);
      set = filter(chain.compounds[k + 1], std::move(reached), sources[k + 1].decides);
    }
    return set;
  }

 private:
  // Matching top-down, compound by compound from the left, looks at every
  // candidate of every compound once; matching from the subject climbs from
  // each of its candidates, a few steps each on average. Only Descendant
  // and Child chains can be matched top-down. A left compound without a list
  // of its own (":not(p) a") would be tried on every element, while from
  // the subject it usually holds at the first ancestor.
  static bool worthTopDown(const QueryChain& chain, const std::vector<Source>& sources) {
    constexpr size_t kClimb = 8;
    for (CombinatorKind comb : chain.combinators) {
      if (comb != CombinatorKind::Descendant && comb != CombinatorKind::Child) return false;
    }
    size_t left = 0;
    for (size_t k = 0; k + 1 < sources.size(); ++k) {
      if (sources[k].everyElement && !sources[k].decides) return false;
      left += sources[k].list.size();
    }
    return left <= sources.back().list.size() * kClimb;
  }

  bool acceptsNumber(uint32_t i, const auto& test) {
    const DocNode& n = *numbering_.nodes[i];
    context_.setSubject(n, i);
    return test(n);
  }

  // The `candidates` that `compound` accepts; all of them when `decides`.
  NumberSet filter(const CompoundTest& compound, NumberSet candidates, bool decides) {
    if (decides) return candidates;
    std::vector<uint32_t> out;
    for (uint32_t i : candidates.numbers()) {
      if (acceptsNumber(i, [&](const DocNode& n) { return accepts(compound, n, context_); })) out.push_back(i);
    }
    return NumberSet(std::move(out));
  }

  NumberSet fromSubject(const QueryChain& chain, const Source& subject) {
    if (chain.compounds.size() == 1) return filter(chain.compounds[0], NumberSet(subject.list), subject.decides);
    std::vector<uint32_t> out;
    for (uint32_t i : subject.list) {
      if (acceptsNumber(i, [&](const DocNode& n) { return accepts(chain, n, context_); })) out.push_back(i);
    }
    return NumberSet(std::move(out));
  }

  // The candidates inside the subtree of some node of `tops`, below it.
  // Nested subtrees lie within the first, so each stretch of candidates is
  // found once by binary search.
  NumberSet withinSubtrees(List tops, List candidates) {
    std::vector<uint32_t> out;
    const uint32_t* from = candidates.data();
    const uint32_t* end = candidates.data() + candidates.size();
    uint32_t covered = 0;
    for (uint32_t top : tops) {
      if (top < covered) continue;
      covered = numbering_.subtreeEnd[top];
      from = std::upper_bound(from, end, top);
      const uint32_t* to = std::lower_bound(from, end, covered);
      out.insert(out.end(), from, to);
      from = to;
      if (from == end) break;
    }
    return NumberSet(std::move(out));
  }

  // The candidates whose parent is among `parents`.
  NumberSet childrenOf(List parents, List candidates) {
    std::vector<uint32_t> out;
    const std::vector<uint32_t>& parentOf = numbering_.parentOf;
    // One bit per node of the tree: a few hundred kilobytes for the largest.
    marks_.assign((numbering_.nodes.size() + 63) / 64, 0);
    for (uint32_t p : parents) marks_[p / 64] |= uint64_t{1} << (p % 64);
    for (uint32_t c : candidates) {
      const uint32_t p = parentOf[c];
      if (p != UINT32_MAX && ((marks_[p / 64] >> (p % 64)) & 1) != 0) out.push_back(c);
    }
    return NumberSet(std::move(out));
  }

  const DocumentIndex& index_;
  const TreeNumbering& numbering_;
  MatchContext& context_;
  std::vector<uint64_t> marks_;
};

}  // namespace

std::optional<NodeList> searchIndexed(const DocumentIndex& index, const QueryGroup& group, MatchContext& context) {
  Searcher searcher(index, context);
  std::vector<NumberSet> sets;
  for (const QueryChain& chain : group.chains) {
    std::optional<NumberSet> set = searcher.chain(chain);
    if (!set.has_value()) return std::nullopt;
    sets.push_back(std::move(*set));
  }
  if (sets.size() == 1) return std::move(sets[0]).toNodeList(index.numbering());
  // A node accepted by several chains comes once, in document order.
  std::vector<uint32_t> merged;
  for (const NumberSet& s : sets) {
    const size_t middle = merged.size();
    merged.insert(merged.end(), s.numbers().begin(), s.numbers().end());
    std::inplace_merge(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(middle), merged.end());
  }
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  const List view(merged);
  return NodeList(index.numbering(), view, std::move(merged));
}

}  // namespace selector
