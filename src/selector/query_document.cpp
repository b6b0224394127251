#include "selector/query_document.hpp"

#include <cstdint>

#include "selector/accepts.hpp"
#include "selector/indexed_search.hpp"
#include "selector/read_ahead.hpp"
#include "selector/test_traits.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

namespace {

// A compound with its type selector pulled out, so that most nodes are
// turned away by comparing their tag id.
struct CompoundPlan {
  const CompoundTest* compound = nullptr;
  const SimpleTest* tag = nullptr;
};

// How one chain is matched during the walk. A chain whose combinators are
// all Descendant or Child, and whose left compounds are cheap to test on any
// node, is matched top-down: every open node carries one bit per left
// compound k, set when compounds 0..k match with compound k at that node
// (Child) or at it or some ancestor (Descendant). A node's bits follow from
// its own tests and its parent's bits, so each node is tested once per
// compound instead of climbing its ancestors. Other chains are matched by
// accepts, from the subject outward.
struct ChainPlan {
  const QueryChain* chain = nullptr;
  bool topDown = false;
  unsigned firstBit = 0;  // the bit of compound 0; compound k uses firstBit + k
  std::vector<CompoundPlan> compounds;
};

constexpr unsigned kFlagBits = 64;

CompoundPlan planCompound(const CompoundTest& c) {
  CompoundPlan p;
  p.compound = &c;
  for (const SimpleTest& t : c.tests) {
    if (t.kind == TestKind::Tag) {
      p.tag = &t;
      break;
    }
  }
  return p;
}

std::vector<ChainPlan> planGroup(const QueryGroup& group) {
  std::vector<ChainPlan> plans;
  unsigned bits = 0;
  for (const QueryChain& chain : group.chains) {
    ChainPlan& plan = plans.emplace_back();
    plan.chain = &chain;
    const size_t left = chain.compounds.size() - 1;
    bool topDown = bits + left <= kFlagBits;
    for (CombinatorKind comb : chain.combinators) {
      if (comb != CombinatorKind::Descendant && comb != CombinatorKind::Child) topDown = false;
    }
    for (size_t k = 0; k < left && topDown; ++k) {
      for (const SimpleTest& t : chain.compounds[k].tests) {
        if (!isCheapAnywhere(t)) topDown = false;
      }
    }
    if (!topDown) continue;
    plan.topDown = true;
    plan.firstBit = bits;
    bits += static_cast<unsigned>(left);
    for (const CompoundTest& c : chain.compounds) plan.compounds.push_back(planCompound(c));
  }
  return plans;
}

// Whether a test of `group`'s own compounds reads attribute texts by name.
bool readsAttributes(const QueryGroup& group) {
  for (const QueryChain& chain : group.chains) {
    for (const CompoundTest& c : chain.compounds) {
      for (const SimpleTest& t : c.tests) {
        if (t.kind == TestKind::Id || t.kind == TestKind::Class || t.kind == TestKind::Attr) return true;
      }
    }
  }
  return false;
}

bool acceptsPlanned(const CompoundPlan& p, const DocNode& n, MatchContext& context) {
  // A name outside the tag table is left to the test, which compares it.
  if (p.tag != nullptr && (n.tag() != p.tag->tag || n.kind() != NodeKind::Element)) return false;
  return accepts(*p.compound, n, context);
}

bool bitOf(uint64_t flags, unsigned bit) { return ((flags >> bit) & 1) != 0; }

// Whether some chain accepts `n`, whose parent carries `parentFlags`.
bool matchesNode(const std::vector<ChainPlan>& plans, const DocNode& n, uint64_t parentFlags,
                 MatchContext& context) {
  for (const ChainPlan& plan : plans) {
    if (!plan.topDown) {
      if (accepts(*plan.chain, n, context)) return true;
      continue;
    }
    const size_t last = plan.compounds.size() - 1;
    if (last > 0 && !bitOf(parentFlags, plan.firstBit + static_cast<unsigned>(last) - 1)) continue;
    if (acceptsPlanned(plan.compounds[last], n, context)) return true;
  }
  return false;
}

// The bits of `n` (see ChainPlan), from its parent's.
uint64_t flagsOf(const std::vector<ChainPlan>& plans, const DocNode& n, uint64_t parentFlags,
                 MatchContext& context) {
  uint64_t flags = 0;
  for (const ChainPlan& plan : plans) {
    if (!plan.topDown) continue;
    const size_t left = plan.compounds.size() - 1;
    for (size_t k = 0; k < left; ++k) {
      const unsigned bit = plan.firstBit + static_cast<unsigned>(k);
      const bool reached = k == 0 || bitOf(parentFlags, bit - 1);
      bool set = reached && acceptsPlanned(plan.compounds[k], n, context);
      if (!set && plan.chain->combinators[k] == CombinatorKind::Descendant) set = bitOf(parentFlags, bit);
      if (set) flags |= uint64_t{1} << bit;
    }
  }
  return flags;
}

// The test of a group of one chain of one compound of one test, or null
// for every other group.
const SimpleTest* loneTest(const QueryGroup& group) {
  if (group.chains.size() != 1 || group.chains[0].compounds.size() != 1) return nullptr;
  const CompoundTest& c = group.chains[0].compounds[0];
  return c.tests.size() == 1 ? &c.tests[0] : nullptr;
}

// The elements named by `tag` below `root`, for a lone type selector: the
// walk of queryNodes without its plans, tests and numbers. Children of the
// root other than elements are not searched.
void findByTag(const DocNode* root, document::TagId tag, std::vector<const DocNode*>& found) {
  const DocNode* n = root->firstChild();
  // Depth below the root: 1 for its children.
  size_t depth = 1;
  bool searched = n != nullptr && n->kind() == NodeKind::Element;
  while (n != nullptr) {
    readAhead(n);
    if (searched && n->isElement(tag)) found.push_back(n);
    if (const DocNode* child = n->firstChild(); child != nullptr) {
      n = child;
      ++depth;
      continue;
    }
    n = document::nextAfterSubtree(n, root, [&](const DocNode*) { --depth; });
    if (n == nullptr) break;
    if (depth == 1) searched = n->kind() == NodeKind::Element;
  }
}

}  // namespace

NodeList queryNodes(const DocNode* root, const QueryGroup& group, const DocumentIndex* index) {
  std::vector<const DocNode*> found;
  if (root == nullptr) return found;
  MatchContext context;
  const bool indexed = index != nullptr && root == &index->root();
  if (indexed) context.borrowNumbering(index->numbering());
  const SimpleTest* lone = loneTest(group);
  // A lone ":contains" is answered by the walk that finds its text.
  if (lone != nullptr && context.findContaining(*lone, *root, found)) return found;
  if (indexed) {
    std::optional<NodeList> fromIndex = searchIndexed(*index, group, context);
    if (fromIndex.has_value()) return std::move(*fromIndex);
  }
  // A lone type selector from the tag table is answered by comparing tag ids.
  if (lone != nullptr && lone->kind == TestKind::Tag && lone->tag != document::TagId::Unknown) {
    findByTag(root, lone->tag, found);
    return found;
  }
  // Without a parent, the root is number 0 of the context's numbering, and
  // the walk below hands each node over with its number.
  const bool numbers = root->parent() == nullptr;
  if (numbers && usesTreeFacts(group)) context.numberTree(*root);
  const std::vector<ChainPlan> plans = planGroup(group);
  bool anyFlags = false;
  for (const ChainPlan& plan : plans) anyFlags = anyFlags || (plan.topDown && plan.compounds.size() > 1);
  // Attribute texts are read ahead only when the tests read them: asking
  // for them costs a load from every element's attribute list.
  const bool attributes = readsAttributes(group);

  // Bits of the open nodes, the root's at the bottom; the root's own come
  // from its ancestors', worked out from the top down.
  std::vector<uint64_t> open;
  uint64_t rootFlags = 0;
  if (anyFlags) {
    std::vector<const DocNode*> above;
    for (const DocNode* a = root->parent(); a != nullptr; a = a->parent()) above.push_back(a);
    for (size_t k = above.size(); k > 0; --k) rootFlags = flagsOf(plans, *above[k - 1], rootFlags, context);
    if (numbers) context.setSubject(*root, 0);
    rootFlags = flagsOf(plans, *root, rootFlags, context);
  }
  open.push_back(rootFlags);

  // Pre-order walk below the root; each node is visited once, so the
  // result holds no duplicates and is in document order. Children of the
  // root other than elements are not searched.
  const DocNode* n = root->firstChild();
  uint32_t number = 1;
  bool searched = n != nullptr && n->kind() == NodeKind::Element;
  while (n != nullptr) {
    readAhead(n);
    if (attributes && !n->attributes().empty()) readAheadText(n->attributes()[0].key());
    if (numbers) context.setSubject(*n, number);
    if (searched && matchesNode(plans, *n, open.back(), context)) found.push_back(n);
    if (n->firstChild() != nullptr) {
      open.push_back(anyFlags && searched ? flagsOf(plans, *n, open.back(), context) : 0);
      n = n->firstChild();
      ++number;
      continue;
    }
    n = document::nextAfterSubtree(n, root, [&](const DocNode*) { open.pop_back(); });
    if (n == nullptr) break;
    ++number;
    if (n->parent() == root) searched = n->kind() == NodeKind::Element;
  }
  return found;
}

}  // namespace selector
