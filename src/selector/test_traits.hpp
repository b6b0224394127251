#pragma once
// What each kind of simple test costs, in one table indexed by TestKind.
// The matcher tries a compound's cheap tests first, and the search plans a
// walk by what the tests of a selector cost.

#include <cstddef>
#include <iterator>

#include "selector/query.hpp"

namespace selector {

// When a trait holds for a test of some kind.
enum class When : uint8_t {
  Never,
  Always,
  OwnText,  // with the own flag (the test reads only the node's own text)
};

struct TestTraits {
  TestKind kind;
  // Accepts elements only (all but the text and language tests, which can
  // accept text and comment nodes, and the document node).
  bool elementsOnly;
  // Looks beyond the node's own tag and attributes (at its text, its
  // relatives or a nested selector): tried after the other tests of its
  // compound. No test has side effects, so the order does not change
  // results.
  bool costly;
  // Costs about the same on any node, whatever the tree around it (facts of
  // the tree are worked out once and then looked up), so that it may be
  // tried on every node of a walk.
  When cheapAnywhere;
};

inline constexpr TestTraits kTestTraits[] = {
    {TestKind::Tag, true, false, When::Always},
    {TestKind::Id, true, false, When::Always},
    {TestKind::Class, true, false, When::Always},
    {TestKind::Attr, true, false, When::Always},
    {TestKind::Not, true, true, When::Never},
    {TestKind::Has, true, true, When::Never},
    {TestKind::HasChild, true, true, When::Never},
    {TestKind::TextContains, false, true, When::Always},
    {TestKind::TextRegex, false, true, When::OwnText},
    {TestKind::Nth, true, true, When::Always},
    {TestKind::OnlyChild, true, true, When::Always},
    {TestKind::Input, true, false, When::Always},
    {TestKind::Empty, true, false, When::Always},
    {TestKind::Root, true, false, When::Always},
    {TestKind::Link, true, false, When::Always},
    // Whether a control sits in a disabled fieldset is found by climbing.
    {TestKind::Enabled, true, false, When::Never},
    {TestKind::Disabled, true, false, When::Never},
    {TestKind::Checked, true, false, When::Always},
    {TestKind::Lang, false, true, When::Always},
    {TestKind::Never, true, false, When::Always},
};

constexpr bool traitsInKindOrder() {
  for (size_t i = 0; i < std::size(kTestTraits); ++i) {
    if (static_cast<size_t>(kTestTraits[i].kind) != i) return false;
  }
  return std::size(kTestTraits) == static_cast<size_t>(TestKind::Never) + 1;
}
static_assert(traitsInKindOrder(), "one row per TestKind, in the enum's order");

// The traits of `kind`.
constexpr const TestTraits& traitsOf(TestKind kind) { return kTestTraits[static_cast<size_t>(kind)]; }

// Whether tests of `kind` are tried after the cheap ones of their compound.
constexpr bool isCostly(TestKind kind) { return traitsOf(kind).costly; }

// Whether `test` costs about the same on any node (see TestTraits).
bool isCheapAnywhere(const SimpleTest& test);

// Whether `compound` accepts elements only: it is empty, or one of its
// tests accepts elements only.
bool acceptsElementsOnly(const CompoundTest& compound);

}  // namespace selector
