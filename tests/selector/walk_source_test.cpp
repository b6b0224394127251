#include "selector/walk_source.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "selector/search.hpp"
#include "support/random_query.hpp"

namespace selector {
namespace {

using testing_support::Entries;

// The walk matches chains of descendant and child combinators top down, by
// bits each node hands down, and the rest from the subject outward; it must
// find exactly the nodes accepts accepts, in document order, from the
// document node and from a root with a parent.
TEST(WalkSourceTest, MatchesAgreeWithAcceptsOnRandomTrees) {
  std::mt19937 rng(2024);
  const size_t matched = testing_support::checkRandomMatches(
      rng, 250,
      [](const document::DocNode& root, const QueryGroup& group, const DocumentIndex&,
         const std::vector<const document::DocNode*>& expected,
         const std::string& where) { ASSERT_EQ(queryDocument(&root, group), expected) << where; });
  EXPECT_GT(matched, 10000u);
}

// The entries the walk collects as it passes each node are those a plain
// reading of each chain's meaning gives, node by node.
TEST(WalkSourceTest, EntriesAgreeWithThePlainRulesOnRandomTrees) {
  std::mt19937 rng(17);
  const size_t entries = testing_support::checkRandomEntries(
      rng, 150,
      [](const document::DocNode& root, const std::string& text, const DocumentIndex&, const Entries& expected,
         const std::string& where) {
        ASSERT_EQ(testing_support::entryLabels(queryItems(&root, text)), expected) << where;
      });
  EXPECT_GT(entries, 5000u);
}

}  // namespace
}  // namespace selector
