#pragma once
// SearchPlan: what a search makes of a compiled group before it looks at a
// node. Its alternatives are sorted by what they yield (the node itself,
// text, attribute values); each is matched during a walk either top down,
// a bit per left compound carried from parent to child, or by accepts from
// the subject outward; and a group of one test may have a shortcut of its
// own.

#include <cstdint>
#include <string_view>
#include <vector>

#include "selector/query.hpp"

namespace selector {

// A compound with its type selector pulled out, so that most nodes are
// turned away by comparing their tag id.
struct CompoundPlan {
  const CompoundTest* compound = nullptr;
  const SimpleTest* tag = nullptr;
};

// How one chain is matched during a walk. A chain whose combinators are
// all Descendant or Child, and whose left compounds are cheap to test on
// any node, is matched top down: every open node carries one bit per left
// compound k, set when compounds 0..k match with compound k at that node
// (Child) or at it or some ancestor (Descendant). A node's bits follow from
// its own tests and its parent's bits, so each node is tested once per
// compound instead of climbing its ancestors. Other chains are matched by
// accepts, from the subject outward.
struct ChainPlan {
  const QueryChain* chain = nullptr;
  ExtractKind yield = ExtractKind::None;
  uint32_t attrName = 0;  // for ExtractKind::Attr: the index of the chain's name in SearchPlan::attrNames
  bool topDown = false;
  unsigned firstBit = 0;                // the bit of compound 0; compound k uses firstBit + k
  std::vector<CompoundPlan> compounds;  // when topDown
};

// The bits a node's parent carries for the top-down chains (of the 64 of
// its word in a walk, which keeps two for itself).
constexpr unsigned kFlagBits = 62;

struct SearchPlan {
  std::vector<ChainPlan> chains;
  // The chains by what they yield, as indexes into `chains`.
  std::vector<uint32_t> whole;
  std::vector<uint32_t> text;               // "::text": the text children of a match
  std::vector<uint32_t> deepText;           // " ::text": every text node below a match
  std::vector<std::vector<uint32_t>> attr;  // "::attr(NAME)", one list per name of attrNames
  // The distinct attribute names, in the order first met.
  std::vector<std::string_view> attrNames;

  // Whether some top-down chain has left compounds, so that nodes carry bits.
  bool anyFlags = false;
  // Whether a test of the group's own compounds reads attribute texts by
  // name (so that a walk asks for them early).
  bool readsAttributes = false;
  // Whether every chain's subject compound accepts elements only.
  bool elementsOnly = true;
  // A group of one chain of one compound of one test: that test (else
  // null); the chain may yield anything.
  const SimpleTest* lone = nullptr;

  bool yieldsOnlyWhole() const { return text.empty() && deepText.empty() && attr.empty(); }
};

// The plan of `group`, which must outlive it. With `wholeOnly`, every chain
// is planned as yielding whole nodes, whatever pseudo-element it ends in.
SearchPlan planSearch(const QueryGroup& group, bool wholeOnly);

}  // namespace selector
