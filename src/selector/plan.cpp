/*
 * Turns a compiled group into a SearchPlan in one pass: each chain is filed under what it yields,
 * given top-down bits if it qualifies, and folded into the plan-wide flags. The plan keeps
 * pointers and views into the group's chains, tests and names, so the group must neither move nor
 * change while the plan is in use.
 */
#include "selector/plan.hpp"

#include "selector/test_traits.hpp"

namespace selector {

namespace {

// The tag test also stays in the compound's list, so `tag` only allows an early refusal; it is
// null when the compound has no type selector.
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

// Plans `chain` top down when it can be, using bits from `bits` on.
void planTopDown(ChainPlan& plan, unsigned& bits) {
  const QueryChain& chain = *plan.chain;
  const size_t left = chain.compounds.size() - 1;
  // Each early return leaves `bits` untouched. With 60 bits taken, a chain of three compounds
  // still fits (60 + 2 = 62); one of four does not, yet a shorter chain after it may.
  if (bits + left > kFlagBits) return;
  for (CombinatorKind comb : chain.combinators) {
    if (comb != CombinatorKind::Descendant && comb != CombinatorKind::Child) return;
  }
  for (size_t k = 0; k < left; ++k) {
    for (const SimpleTest& t : chain.compounds[k].tests) {
      if (!isCheapAnywhere(t)) return;
    }
  }
  plan.topDown = true;
  plan.firstBit = bits;
  bits += static_cast<unsigned>(left);
  for (const CompoundTest& c : chain.compounds) plan.compounds.push_back(planCompound(c));
}

bool readsAttributes(const QueryChain& chain) {
  for (const CompoundTest& c : chain.compounds) {
    for (const SimpleTest& t : c.tests) {
      if (t.kind == TestKind::Id || t.kind == TestKind::Class || t.kind == TestKind::Attr) return true;
    }
  }
  return false;
}

}  // namespace

SearchPlan planSearch(const QueryGroup& group, bool wholeOnly) {
  SearchPlan plan;
  unsigned bits = 0;
  for (const QueryChain& chain : group.chains) {
    const uint32_t index = static_cast<uint32_t>(plan.chains.size());
    ChainPlan& p = plan.chains.emplace_back();
    p.chain = &chain;
    p.yield = wholeOnly ? ExtractKind::None : chain.extract;
    switch (p.yield) {
      case ExtractKind::None: plan.whole.push_back(index); break;
      case ExtractKind::Text: plan.text.push_back(index); break;
      case ExtractKind::DeepText: plan.deepText.push_back(index); break;
      case ExtractKind::Attr: {
        size_t name = 0;
        while (name < plan.attrNames.size() && plan.attrNames[name] != chain.attrName) ++name;
        // `attrNames` and `attr` grow together, so one index serves both: names href, src, href
        // give two names and the lists {0, 2} and {1}.
        if (name == plan.attrNames.size()) {
          plan.attrNames.push_back(chain.attrName);
          plan.attr.emplace_back();
        }
        p.attrName = static_cast<uint32_t>(name);
        plan.attr[name].push_back(index);
        break;
      }
    }
    planTopDown(p, bits);
    // A chain of one compound can be top-down too, but it takes no bits.
    plan.anyFlags = plan.anyFlags || (p.topDown && chain.compounds.size() > 1);
    plan.readsAttributes = plan.readsAttributes || readsAttributes(chain);
    plan.elementsOnly = plan.elementsOnly && acceptsElementsOnly(chain.compounds.back());
  }
  if (plan.chains.size() == 1) {
    const QueryChain& chain = *plan.chains[0].chain;
    if (chain.compounds.size() == 1 && chain.compounds[0].tests.size() == 1)
      plan.lone = &chain.compounds[0].tests[0];
  }
  return plan;
}

}  // namespace selector
