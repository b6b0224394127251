#include "selector/index_source.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/parse.hpp"
#include "selector/document_index.hpp"
#include "selector/search.hpp"
#include "support/random_query.hpp"

namespace selector {
namespace {

using document::DocNode;

// From an index, each chain starts from the index's lists and is matched
// top down or from the subject; it must find exactly the nodes accepts
// accepts, in document order. From a root other than the index's, the
// search walks the tree and finds the same.
TEST(IndexSourceTest, MatchesAgreeWithAcceptsOnRandomTrees) {
  std::mt19937 rng(2024);
  const size_t matched = testing_support::checkRandomMatches(
      rng, 250,
      [](const document::DocNode& root, const QueryGroup& group, const DocumentIndex& index,
         const std::vector<const document::DocNode*>& expected,
         const std::string& where) { ASSERT_EQ(queryDocument(&root, group, &index), expected) << where; });
  EXPECT_GT(matched, 10000u);
}

// The entries of "::text", " ::text" and "::attr()" found from the matches
// by node number are those the plain rules give.
TEST(IndexSourceTest, EntriesAgreeWithThePlainRulesOnRandomTrees) {
  std::mt19937 rng(17);
  const size_t entries = testing_support::checkRandomEntries(
      rng, 150,
      [](const document::DocNode& root, const std::string& text, const DocumentIndex& index,
         const testing_support::Entries& expected, const std::string& where) {
        ASSERT_EQ(testing_support::entryLabels(queryItems(&root, text, &index)), expected) << where;
      });
  EXPECT_GT(entries, 5000u);
}

// Where the lists decide a chain at once: a compound whose list is empty
// matches nothing, whatever the rest; nested matches hand on their text
// in document order; top-down steps skip what lies outside their tops.
TEST(IndexSourceTest, ListsDecide) {
  auto doc = document::parseDocument(
      "<div id=a class=x>one<p>two<span class=x>three</span>four</p>five</div>"
      "<section><p>six</p><div class=x><p>seven</p></div></section><p>eight</p>");
  ASSERT_TRUE(doc.has_value());
  const document::DocNode* root = doc.value()->root;
  const auto index = DocumentIndex::build(*root);
  const char* kSelectors[] = {
      "nosuch p",       "p ~ nosuch",         ".nosuch > p, p",     "#nosuch::text",   "div::text, p::text",
      ".x::text",       ".x ::text, p::text", "section p",          "section > div p", "div > p > .x",
      "body > p::text", "div, p::attr(id)",   ".x::attr(class), p", "* > p",           "[id] ~ section p",
      "section ::text", "p, p::text",         "div ::text, div",
  };
  for (const char* s : kSelectors) {
    EXPECT_EQ(testing_support::entryLabels(queryItems(root, s, index.get())),
              testing_support::entryLabels(queryItems(root, s)))
        << s;
  }
}

// A long chain of compounds with short lists, which could be matched top
// down step by step, is matched from its subject: the steps would each be
// a call deeper.
TEST(IndexSourceTest, LongChainsStayShallow) {
  std::string markup;
  markup += "<div id=a>";
  for (int i = 0; i < 40; ++i) markup += "<div class=x>";
  for (int i = 0; i < 3000; ++i) markup += "<p>x</p>";
  auto doc = document::parseDocument(markup);
  ASSERT_TRUE(doc.has_value());
  const DocNode* root = doc.value()->root;
  const auto index = DocumentIndex::build(*root);
  std::string chain;
  for (int i = 0; i < 40; ++i) chain += ".x ";
  EXPECT_EQ(queryDocument(root, chain + "p", index.get()).size(), 3000u);
  EXPECT_EQ(queryDocument(root, ".x " + chain + "p", index.get()).size(), 0u);
  // Lists of one element each: short enough to be matched top down.
  std::string longer;
  for (int i = 0; i < 20000; ++i) longer += "#a ";
  EXPECT_EQ(queryDocument(root, longer + "p", index.get()).size(), 0u);
  EXPECT_EQ(queryDocument(root, "#a " + chain + "p", index.get()).size(), 3000u);
}

}  // namespace
}  // namespace selector
