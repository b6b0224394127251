/*
 * Derives two answers from the traits table, one for a single test and one for a whole compound.
 */
#include "selector/test_traits.hpp"

namespace selector {

bool isCheapAnywhere(const SimpleTest& test) {
  switch (traitsOf(test.kind).cheapAnywhere) {
    case When::Never: return false;
    case When::Always: return true;
    case When::OwnText: return test.own;
  }
  return false;
}

bool acceptsElementsOnly(const CompoundTest& compound) {
  if (compound.tests.empty()) return true;
  for (const SimpleTest& t : compound.tests) {
    // One is enough, since a node must pass every test.
    if (traitsOf(t.kind).elementsOnly) return true;
  }
  return false;
}

}  // namespace selector
