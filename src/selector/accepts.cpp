#include "selector/accepts.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "selector/chain_memo.hpp"
#include "selector/contains_walk.hpp"
#include "selector/node_numbers.hpp"
#include "selector/nth.hpp"
#include "selector/test_traits.hpp"
#include "selector/text_fold.hpp"
#include "selector/text_probe.hpp"
#include "selector/tree_facts.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;
using document::TagId;

// The result of matching part of a chain, as in the classic right-to-left
// matcher: a failure says how far the search may give up. FailSiblings: no
// earlier sibling can do better; FailComplete: no higher ancestor can.
enum class Outcome : uint8_t { Match, FailLocal, FailSiblings, FailComplete, Pending };

struct MatchState {
  // One Descendant or SubsequentSibling combinator being tried.
  struct Frame {
    size_t compound;  // the right-most compound of the left part tried at cand
    CombinatorKind comb;
    const DocNode* first;  // the first candidate
    const DocNode* cand;   // the current candidate
    int memo;              // the memo of this combinator, or -1
  };

  explicit MatchState(WorkBudget* given) : budget(given != nullptr ? *given : own) {}

  WorkBudget own;
  WorkBudget& budget;
  NodeNumbers numbers{budget};
  TreeFacts facts{numbers, budget};
  ChainMemos memos{numbers};
  std::vector<Frame> frames;
  std::string scratch;
};

MatchContext::MatchContext(WorkBudget* budget)
    : state_(std::make_unique<MatchState>(budget)), numbers_(state_->numbers), budget_(state_->budget) {}
MatchContext::~MatchContext() = default;

void MatchContext::borrowNumbering(const TreeNumbering& numbering) { state_->numbers.borrow(numbering); }

void MatchContext::rememberFromStart() { state_->memos.rememberFromStart(); }

namespace {

constexpr uint32_t kNoIndex = NodeNumbers::kNone;

// Whether `value`, cut at white space, has a piece equal to `piece`. Every
// stretch before a cut character is a piece (empty ones too); the rest after
// the last cut character is a piece when it is not empty.
bool hasPiece(std::string_view value, std::string_view piece) {
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if (base::isHtmlSpace(value[i])) {
      if (value.substr(start, i - start) == piece) return true;
      start = i + 1;
    }
  }
  return start < value.size() && value.substr(start) == piece;
}

bool hasAttr(const DocNode& n, std::string_view key) {
  for (const document::NodeAttr& a : n.attributes()) {
    if (a.key() == key) return true;
  }
  return false;
}

// Whether `n` is an element named by one of `ids`. An id stands for its name
// exactly as stored, so this is a byte-for-byte comparison of names.
bool isOneOf(const DocNode& n, std::initializer_list<TagId> ids) {
  if (n.kind() != NodeKind::Element) return false;
  for (TagId id : ids) {
    if (n.tag() == id) return true;
  }
  return false;
}

// Whether `n` is an element named `name`, a name the tag table lacks.
bool isElementOutsideTable(const DocNode& n, std::string_view name) {
  return n.kind() == NodeKind::Element && n.tag() == TagId::Unknown && n.data() == name;
}

// Whether `n` is an element whose stored name is the type selector's.
bool hasTagName(const DocNode& n, const SimpleTest& t) {
  if (n.kind() != NodeKind::Element || n.tag() != t.tag) return false;
  return t.tag != TagId::Unknown || n.data() == t.text;
}

// A control is inside a disabled fieldset unless it sits within that
// fieldset's first legend child.
bool insideDisabledFieldset(const DocNode& n, WorkBudget& budget) {
  const DocNode* x = &n;
  while (x->parent() != nullptr && budget.spend()) {
    const DocNode* p = x->parent();
    if (p->isElement(TagId::Fieldset) && hasAttr(*p, "disabled")) {
      bool firstLegend = false;
      if (isElementOutsideTable(*x, "legend")) {
        firstLegend = true;
        for (const DocNode* s = x->prevSibling(); s != nullptr; s = s->prevSibling()) {
          if (isElementOutsideTable(*s, "legend")) {
            firstLegend = false;
            break;
          }
        }
      }
      if (!firstLegend) return true;
    }
    x = p;
  }
  return false;
}

// Some value of the attribute `key` passes `pred`.
template <typename Pred>
bool anyValue(const DocNode& n, std::string_view key, Pred pred) {
  for (const document::NodeAttr& a : n.attributes()) {
    if (a.key() == key && pred(a.value())) return true;
  }
  return false;
}

bool acceptsAttr(const SimpleTest& t, const DocNode& n, std::string& scratch) {
  const std::string_view key = t.key;
  auto folded = [&](std::string_view v, bool lower) -> std::string_view {
    scratch.clear();
    if (lower) {
      appendLower(v, scratch);
    } else {
      appendFolded(v, scratch);
    }
    return scratch;
  };
  const std::string_view want = t.ignoreCase ? std::string_view(t.folded) : std::string_view(t.text);
  switch (t.op) {
    case AttrOp::Exists: return hasAttr(n, key);
    case AttrOp::Equals:
      return anyValue(n, key, [&](std::string_view v) { return (t.ignoreCase ? folded(v, false) : v) == want; });
    case AttrOp::NotEquals:
      return !anyValue(n, key, [&](std::string_view v) { return (t.ignoreCase ? folded(v, false) : v) == want; });
    case AttrOp::Includes:
      return anyValue(n, key,
                      [&](std::string_view v) { return hasPiece(t.ignoreCase ? folded(v, false) : v, want); });
    case AttrOp::DashMatch:
      return anyValue(n, key, [&](std::string_view v) {
        if (t.ignoreCase) v = folded(v, false);
        return v == want || (v.size() > want.size() && v.substr(0, want.size()) == want && v[want.size()] == '-');
      });
    case AttrOp::Prefix:
    case AttrOp::Suffix:
    case AttrOp::Substring:
      return anyValue(n, key, [&](std::string_view v) {
        if (isBlank(v)) return false;
        if (t.ignoreCase) v = folded(v, true);
        if (v.size() < want.size()) return false;
        switch (t.op) {
          case AttrOp::Prefix: return v.substr(0, want.size()) == want;
          case AttrOp::Suffix: return v.substr(v.size() - want.size()) == want;
          case AttrOp::Substring: return containsBytes(v, want);
          case AttrOp::Exists:
          case AttrOp::Equals:
          case AttrOp::NotEquals:
          case AttrOp::Includes:
          case AttrOp::DashMatch:
          case AttrOp::Regex: break;
        }
        return false;
      });
    case AttrOp::Regex:
      return anyValue(n, key, [&](std::string_view v) {
        return RE2::PartialMatch(re2::StringPiece(v.data(), v.size()), *t.regex);
      });
  }
  return false;
}

// Own text: the text-node children's data, concatenated into `out`.
void ownText(const DocNode& n, std::string& out, bool lower, WorkBudget& budget) {
  out.clear();
  for (const DocNode* c = n.firstChild(); c != nullptr; c = c->nextSibling()) {
    if (!budget.spend()) return;
    if (c->kind() != NodeKind::Text) continue;
    if (lower) {
      appendLower(c->data(), out);
    } else {
      out.append(c->data());
    }
  }
}

// Whether the lower-cased deep text of `n` (own text with the own flag)
// holds the test's text.
bool acceptsContains(const SimpleTest& t, const DocNode& n, MatchState& s) {
  if (t.text.empty()) return true;
  if (t.own) {
    ownText(n, s.scratch, true, s.budget);
    return containsBytes(s.scratch, t.text);
  }
  if (n.kind() != NodeKind::Element && n.kind() != NodeKind::Text) return false;
  const uint32_t i = s.numbers.numberOf(n);
  if (i == kNoIndex) return false;
  bool holds = false;
  if (t.text.size() <= kStreamedText) return s.facts.containsShort(t, i, holds) && holds;
  size_t start = 0;
  size_t end = 0;
  if (!s.facts.deepRange(i, true, start, end) || end - start < t.text.size()) return false;
  return s.facts.occursIn(t, start, end, holds) && holds;
}

// Whether the regular expression finds a match in the deep text of `n`
// (own text with the own flag).
bool acceptsRegex(const SimpleTest& t, const DocNode& n, MatchState& s) {
  std::string_view text;
  if (t.own) {
    ownText(n, s.scratch, false, s.budget);
    text = s.scratch;
  } else if (n.kind() == NodeKind::Text) {
    text = n.data();
  } else if (n.kind() == NodeKind::Element) {
    const uint32_t i = s.numbers.numberOf(n);
    size_t start = 0;
    size_t end = 0;
    if (i == kNoIndex || !s.facts.deepRange(i, false, start, end)) return false;
    text = s.facts.documentText(false).substr(start, end - start);
  }
  if (!s.budget.spend(textUnits(text.size()))) return false;
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *t.regex);
}

bool acceptsNth(const SimpleTest& t, const DocNode& n, MatchState& s) {
  if (n.kind() != NodeKind::Element || n.parent() == nullptr || n.parent()->kind() == NodeKind::Document)
    return false;
  SiblingRanks::Rank rank;
  const bool withCount = t.last || t.kind == TestKind::OnlyChild;
  if (!s.facts.ranks().rankOf(n, t.ofType, withCount, rank)) return false;
  if (t.kind == TestKind::OnlyChild) return rank.count == 1;
  int64_t p = t.last ? static_cast<int64_t>(rank.count) - rank.pos + 1 : rank.pos;
  return nthAccepts(t.nth, p);
}

bool acceptsEmpty(const DocNode& n, WorkBudget& budget) {
  for (const DocNode* c = n.firstChild(); c != nullptr && budget.spend(); c = c->nextSibling()) {
    if (c->kind() == NodeKind::Element) return false;
    if (c->kind() == NodeKind::Text && !isBlank(c->data())) return false;
  }
  return true;
}

// Whether `n` itself is an element with a "lang" value equal to `tag` or
// beginning with `tag` and "-".
bool hasLang(const DocNode& n, std::string_view tag) {
  if (n.kind() != NodeKind::Element) return false;
  return anyValue(n, "lang", [&](std::string_view v) {
    return v.substr(0, tag.size()) == tag && (v.size() == tag.size() || v[tag.size()] == '-');
  });
}

// N or any ancestor carries the language: worked out for the nodes in
// number order, each from its parent, as far as asked.
bool acceptsLang(const SimpleTest& t, const DocNode& n, MatchState& s) {
  const uint32_t i = s.numbers.numberOf(n);
  if (i == kNoIndex || !s.numbers.reach(i)) return false;
  TreeFacts::NodeSet& set = s.facts.nodeSetOf(t);
  while (set.frontier <= i) {
    const uint32_t k = set.frontier;
    const uint32_t parent = s.numbers.parent(k);
    set.flags.push_back(hasLang(*s.numbers.node(k), t.text) || (parent != kNoIndex && set.flags[parent] != 0));
    ++set.frontier;
    if (!s.budget.spend()) return false;
  }
  return set.flags[i] != 0;
}

// Whether a descendant of `n` is accepted by the test's group. The group's
// verdict on a node does not depend on `n`, so the nodes it accepts are
// found once, in number order, as far as asked; `n` then asks whether the
// first of them after it lies in its subtree.
bool acceptsSomeDescendant(const SimpleTest& t, const DocNode& n, MatchState& s, MatchContext& context) {
  NodeNumbers& numbers = s.numbers;
  const uint32_t i = numbers.numberOf(n);
  if (i == kNoIndex || !numbers.reach(i)) return false;
  // While n's subtree is not numbered to its end, every node numbered after
  // it lies inside it.
  auto inside = [&](uint32_t m) { return !numbers.closed(i) || m < numbers.subtreeEnd(i); };
  TreeFacts::NodeSet& set = s.facts.nodeSetOf(t);
  auto it = std::upper_bound(set.members.begin(), set.members.end(), i);
  if (it != set.members.end()) return inside(*it);
  const DocNode* savedSubject = numbers.subject();
  const uint32_t savedNumber = numbers.subjectNumber();
  bool found = false;
  while (true) {
    if (numbers.closed(i) && set.frontier >= numbers.subtreeEnd(i)) break;
    if (!numbers.reach(set.frontier) || set.frontier >= numbers.size()) break;
    const uint32_t k = set.frontier;
    numbers.setSubject(numbers.node(k), k);
    const bool accepted = accepts(*t.group, *numbers.node(k), context);
    // What the group said after a stop means nothing: keep none of it.
    if (s.budget.stopped()) break;
    ++set.frontier;
    if (accepted) {
      set.members.push_back(k);
      if (k > i) {
        found = inside(k);
        break;
      }
    }
  }
  numbers.setSubject(savedSubject, savedNumber);
  return found;
}

bool enabledOrDisabled(const DocNode& n, bool wantDisabled, WorkBudget& budget) {
  if (isOneOf(n, {TagId::A, TagId::Area, TagId::Link})) return !wantDisabled && hasAttr(n, "href");
  if (isOneOf(n, {TagId::Optgroup, TagId::Fieldset}) || isElementOutsideTable(n, "menuitem")) {
    return hasAttr(n, "disabled") == wantDisabled;
  }
  if (isOneOf(n, {TagId::Button, TagId::Input, TagId::Select, TagId::Textarea, TagId::Option})) {
    bool disabled = hasAttr(n, "disabled") || insideDisabledFieldset(n, budget);
    return disabled == wantDisabled;
  }
  return false;
}

bool acceptsChecked(const DocNode& n) {
  if (isOneOf(n, {TagId::Input}) || isElementOutsideTable(n, "menuitem")) {
    return hasAttr(n, "checked") && anyValue(n, "type", [](std::string_view v) {
             std::string lower(v);
             base::asciiLowerInPlace(lower);
             return lower == "checkbox" || lower == "radio";
           });
  }
  return n.isElement(TagId::Option) && hasAttr(n, "selected");
}

// The first previous sibling that is not a text or comment node.
const DocNode* previousNonText(const DocNode& n) {
  const DocNode* s = n.prevSibling();
  while (s != nullptr && (s->kind() == NodeKind::Text || s->kind() == NodeKind::Comment)) s = s->prevSibling();
  return s;
}

struct BlockResult {
  Outcome outcome;
  size_t compound = 0;               // Pending: the left-most compound of the block
  const DocNode* landing = nullptr;  // Pending: where that compound matched
};

// Matches compound `i` at `x` and, while the combinators to the left are
// Child or NextSibling, the compounds before it at the one node each can
// stand on. Stops with Pending before a Descendant or SubsequentSibling
// combinator, whose candidates the caller tries.
BlockResult matchBlock(const QueryChain& chain, size_t i, const DocNode* x, MatchContext& context) {
  while (true) {
    if (!accepts(chain.compounds[i], *x, context)) return {Outcome::FailLocal};
    if (i == 0) return {Outcome::Match};
    switch (chain.combinators[i - 1]) {
      case CombinatorKind::Child:
        x = x->parent();
        if (x == nullptr) return {Outcome::FailComplete};
        break;
      case CombinatorKind::NextSibling:
        x = previousNonText(*x);
        if (x == nullptr) return {Outcome::FailSiblings};
        break;
      case CombinatorKind::Descendant:
      case CombinatorKind::SubsequentSibling: return {Outcome::Pending, i, x};
    }
    --i;
  }
}

// Records `out` for every candidate the frame went through; nothing after a
// stop, when outcomes mean nothing.
void finishFrame(MatchState& s, const MatchState::Frame& f, Outcome out) {
  if (f.memo < 0 || s.budget.stopped()) return;
  s.memos.record(f.memo, f.first, f.cand, f.comb == CombinatorKind::Descendant,
                 static_cast<uint8_t>(1 + static_cast<int>(out)));
}

}  // namespace

bool accepts(const SimpleTest& t, const DocNode& n, MatchContext& context) {
  MatchState& s = context.state();
  const bool element = n.kind() == NodeKind::Element;
  switch (t.kind) {
    case TestKind::Tag: return hasTagName(n, t);
    case TestKind::Id: return element && anyValue(n, "id", [&](std::string_view v) { return v == t.text; });
    case TestKind::Class:
      return element && anyValue(n, "class", [&](std::string_view v) { return hasPiece(v, t.text); });
    case TestKind::Attr: return element && acceptsAttr(t, n, s.scratch);
    case TestKind::Not: return element && !accepts(*t.group, n, context);
    case TestKind::Has: return element && acceptsSomeDescendant(t, n, s, context);
    case TestKind::HasChild:
      if (!element) return false;
      for (const DocNode* c = n.firstChild(); c != nullptr && s.budget.spend(); c = c->nextSibling()) {
        if (accepts(*t.group, *c, context)) return true;
      }
      return false;
    case TestKind::TextContains: return acceptsContains(t, n, s);
    case TestKind::TextRegex: return acceptsRegex(t, n, s);
    case TestKind::Nth:
    case TestKind::OnlyChild: return acceptsNth(t, n, s);
    case TestKind::Input: return isOneOf(n, {TagId::Input, TagId::Select, TagId::Textarea, TagId::Button});
    case TestKind::Empty: return element && acceptsEmpty(n, s.budget);
    case TestKind::Root: return element && n.parent() != nullptr && n.parent()->kind() == NodeKind::Document;
    case TestKind::Link: return isOneOf(n, {TagId::A, TagId::Area, TagId::Link}) && hasAttr(n, "href");
    case TestKind::Enabled: return enabledOrDisabled(n, false, s.budget);
    case TestKind::Disabled: return enabledOrDisabled(n, true, s.budget);
    case TestKind::Checked: return acceptsChecked(n);
    case TestKind::Lang: return acceptsLang(t, n, s);
    case TestKind::Never: return false;
  }
  return false;
}

bool accepts(const CompoundTest& compound, const DocNode& n, MatchContext& context) {
  if (compound.tests.empty()) return n.kind() == NodeKind::Element;
  for (const SimpleTest& t : compound.tests) {
    if (!isCostly(t.kind) && !accepts(t, n, context)) return false;
  }
  for (const SimpleTest& t : compound.tests) {
    if (isCostly(t.kind) && !accepts(t, n, context)) return false;
  }
  return true;
}

// The left part of the chain is searched with an explicit stack of frames,
// one per Descendant or SubsequentSibling combinator being tried, each
// holding its current candidate node. Failures prune the search: a left
// part that fails for want of ancestors fails for every higher candidate
// too, and one that fails for want of siblings fails for every earlier one.
bool accepts(const QueryChain& chain, const DocNode& n, MatchContext& context) {
  using Frame = MatchState::Frame;
  MatchState& s = context.state();
  std::vector<Frame>& frames = s.frames;
  const size_t base = frames.size();
  if (base == 0) s.memos.countSubject();
  BlockResult r = matchBlock(chain, chain.compounds.size() - 1, &n, context);
  while (true) {
    if (r.outcome == Outcome::Pending) {
      const size_t k = r.compound - 1;
      const CombinatorKind comb = chain.combinators[k];
      const DocNode* first = comb == CombinatorKind::Descendant ? r.landing->parent() : r.landing->prevSibling();
      const int memo = s.memos.on() ? s.memos.memoFor(chain, k, *r.landing) : -1;
      frames.push_back({k, comb, first, first, memo});
    } else {
      const Outcome out = r.outcome;
      while (frames.size() > base) {
        Frame& f = frames.back();
        bool done = f.comb == CombinatorKind::Descendant ? (out == Outcome::Match || out == Outcome::FailComplete)
                                                         : out != Outcome::FailLocal;
        if (!done) {
          f.cand = f.comb == CombinatorKind::Descendant ? f.cand->parent() : f.cand->prevSibling();
          s.memos.countClimb();
          if (!s.budget.spend()) {
            frames.resize(base);
            return false;
          }
          break;
        }
        finishFrame(s, f, out);
        frames.pop_back();
      }
      if (frames.size() == base) return out == Outcome::Match;
    }
    // The top frame's current candidate: exhausted, known, or to be tried.
    const Frame f = frames.back();
    Outcome settled = Outcome::Pending;
    if (f.cand == nullptr) {
      settled = f.comb == CombinatorKind::Descendant ? Outcome::FailComplete : Outcome::FailSiblings;
    } else if (f.memo >= 0) {
      uint8_t known = s.memos.value(f.memo, *f.cand);
      if (known != 0) settled = static_cast<Outcome>(known - 1);
    }
    if (settled != Outcome::Pending) {
      finishFrame(s, f, settled);
      frames.pop_back();
      if (frames.size() == base) return settled == Outcome::Match;
      r = {settled};
      continue;
    }
    r = matchBlock(chain, f.compound, f.cand, context);
  }
}

bool accepts(const QueryGroup& group, const DocNode& n, MatchContext& context) {
  for (const QueryChain& chain : group.chains) {
    if (accepts(chain, n, context)) return true;
  }
  return false;
}

bool accepts(const QueryGroup& group, const DocNode& n) {
  MatchContext context;
  return accepts(group, n, context);
}

}  // namespace selector
