/*
 * Works out facts about the numbered nodes on first need and keeps them: their text joined in
 * number order, raw or lower-cased, where each test's text occurs in the lower-cased one, and a
 * walk per short containment test. occursIn takes a range of lower-cased text that is already
 * built, such as deepRange yields. When the budget stops the text building or the occurrence
 * search, what was done stays, and the next call goes on from there.
 */
#include "selector/tree_facts.hpp"

#include <algorithm>

#include "selector/text_fold.hpp"
#include "selector/text_probe.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

namespace {

// What `kept` holds for `test` (each element names the test it is for),
// made by make() and added on first need.
template <typename Kept, typename Make>
typename Kept::value_type& keptFor(Kept& kept, const SimpleTest& test, Make make) {
  // Tests are told apart by address, so a SimpleTest must stay in place while facts are kept for
  // it.
  for (typename Kept::value_type& k : kept) {
    if (k.test == &test) return k;
  }
  return kept.emplace_back(make());
}

}  // namespace

TreeFacts::TreeFacts(NodeNumbers& numbers, WorkBudget& budget)
    : numbers_(numbers), budget_(budget), ranks_(budget) {}

TreeFacts::~TreeFacts() = default;

bool TreeFacts::containsShort(const SimpleTest& test, uint32_t i, bool& holds) {
  auto make = [&] {
    return Walk{&test, std::make_unique<ContainsWalk>(test.text, *numbers_.top(), false, budget_)};
  };
  ContainsWalk& walk = *keptFor(walks_, test, make).walk;
  if (!walk.decide(i)) return false;
  holds = walk.holds(i);
  return true;
}

bool TreeFacts::extendText(Text& t, bool lower, uint32_t nodes) {
  while (t.before.size() < nodes) {
    const DocNode* n = numbers_.node(static_cast<uint32_t>(t.before.size()));
    // Taken before the append, so it is where the node's text starts. An element, text "ab", an
    // element and text "c" give 0, 0, 2, 2.
    t.before.push_back(t.text.size());
    if (n->kind() == NodeKind::Text) {
      if (lower) {
        appendLower(n->data(), t.text);
      } else {
        t.text.append(n->data());
      }
    }
    // Spent after the node is fully added, so a stop leaves offsets and text in step.
    if (!budget_.spend(n->kind() == NodeKind::Text ? textUnits(n->data().size()) : 1)) return false;
  }
  return true;
}

bool TreeFacts::deepRange(uint32_t i, bool lower, size_t& start, size_t& end) {
  if (!numbers_.reach(i) || !numbers_.close(i)) return false;
  const uint32_t after = numbers_.subtreeEnd(i);
  Text& t = lower ? lower_ : raw_;
  if (!extendText(t, lower, after)) return false;
  start = t.start(i);
  end = t.start(after);
  return true;
}

bool TreeFacts::occursIn(const SimpleTest& test, size_t start, size_t end, bool& holds) {
  Occurrences& o = keptFor(occurrences_, test, [&] { return Occurrences{&test, {}, 0}; });
  const std::string_view text = lower_.text;
  const size_t m = test.text.size();
  // Searched in pieces, so that a stop is seen on the way through a long
  // text; an occurrence across two pieces is found with the second.
  constexpr size_t kPiece = size_t{1} << 20;
  while (o.searched < end) {
    // Stepping back m - 1 bytes catches an occurrence across the boundary but is too short to
    // repeat one already found. With m 9 and searched 100, the piece starts at 92.
    const size_t from = o.searched >= m - 1 ? o.searched - (m - 1) : 0;
    const size_t to = std::min(end, o.searched + kPiece);
    std::vector<size_t> found;
    findAll(text.substr(from, to - from), test.text, found);
    // Pieces run left to right, so starts stays sorted, as the binary search below needs.
    for (size_t p : found) o.starts.push_back(from + p);
    o.searched = to;
    if (!budget_.spend(textUnits(to - from))) return false;
  }
  auto it = std::lower_bound(o.starts.begin(), o.starts.end(), start);
  // The first start in range ends earliest, so it alone decides. With m 9 and end 20, a start of
  // 11 fits and 12 does not.
  holds = it != o.starts.end() && *it + m <= end;
  return true;
}

TreeFacts::NodeSet& TreeFacts::nodeSetOf(const SimpleTest& test) {
  return keptFor(nodeSets_, test, [&] { return NodeSet{&test, {}, {}, 0}; });
}

}  // namespace selector
