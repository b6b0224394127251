/*
 * Decides whether a concrete test has a trait by resolving the table entry of its kind against the
 * test's own flag, text length or nested group. The two usesTreeFacts overloads call each other,
 * so groups nested at any depth are searched.
 */
#include "selector/test_traits.hpp"

#include "selector/contains_walk.hpp"

namespace selector {

namespace {

bool holdsFor(When when, const SimpleTest& test, bool (*nested)(const QueryGroup&)) {
  switch (when) {
    case When::Never: return false;
    case When::Always: return true;
    case When::OwnText: return test.own;
    case When::DeepText: return !test.own;
    case When::LongDeepText: return !test.own && test.text.size() > kStreamedText;
    case When::NestedGroup: return nested != nullptr && nested(*test.group);
  }
  return false;
}

}  // namespace

bool usesTreeFacts(const SimpleTest& test) {
  return holdsFor(traitsOf(test.kind).usesTreeFacts, test, [](const QueryGroup& g) { return usesTreeFacts(g); });
}

bool usesTreeFacts(const QueryGroup& group) {
  for (const QueryChain& chain : group.chains) {
    for (const CompoundTest& compound : chain.compounds) {
      for (const SimpleTest& t : compound.tests) {
        if (usesTreeFacts(t)) return true;
      }
    }
  }
  return false;
}

// Null is enough for the nested predicate because no cheapAnywhere entry in the table is
// NestedGroup; such an entry would give false here.
bool isCheapAnywhere(const SimpleTest& test) { return holdsFor(traitsOf(test.kind).cheapAnywhere, test, nullptr); }

}  // namespace selector
