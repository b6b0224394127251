#include "selector/search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/parse.hpp"
#include "selector/accepts.hpp"
#include "selector/compile.hpp"
#include "support/mini_tree.hpp"

namespace selector {
namespace {

using document::DocNode;
using document::NodeKind;
using testing_support::buildTree;
using testing_support::nodeLabel;
using Entries = std::vector<std::string>;

// An entry as a label: a whole node as nodeLabel has it, a text as "data"
// in double quotes, an attribute value as @key=value.
std::string entryLabel(const QueryItems& items, size_t i) {
  const DocNode& n = *items.nodes[i];
  // The part tells what the entry takes from its node: one of two reserved values, or else a
  // position in the node's attribute list. The reserved values have to be ruled out first, because
  // they are not valid positions.
  const uint32_t part = items.part(i);
  if (part == QueryItems::kWholeNode) return nodeLabel(n);
  if (part == QueryItems::kText) return "\"" + std::string(n.data()) + "\"";
  const document::NodeAttr& a = n.attributes()[part];
  return "@" + std::string(a.key()) + "=" + std::string(a.value());
}

Entries labels(const QueryItems& items) {
  Entries out;
  for (size_t i = 0; i < items.size(); ++i) out.push_back(entryLabel(items, i));
  return out;
}

// The two spaces between the paragraphs and the newline before the closing div are text nodes of
// their own. They appear in no expected list, which is how the rule on white space is tested.
constexpr std::string_view kPage =
    "<div id=a>one<p id=p1>two <b>three</b></p>  <p id=p2 class=x>four</p>\n</div><p id=p3>five</p>";
constexpr std::string_view kNested = "<div id=o>x<div id=i>y</div>z</div>";

// The expected labels follow document order, with the node before its own attribute values.
struct Case {
  std::string_view html;
  std::string_view selector;
  Entries expected;
};

// Compare "div > *::text" with "div > * ::text" on the first page. The first takes only direct
// text of the paragraphs, "two " and "four"; the space in the second also brings in "three" from
// the b inside. Chains of a group are merged by position in the document and not by their order in
// the selector, and an entry claimed by several chains appears once.
const Case kCases[] = {
    // Text children of each match; text that is only white space is left out.
    {kPage, "div::text", {"\"one\""}},
    {kPage, "p::text", {"\"two \"", "\"four\"", "\"five\""}},
    {kPage, "div > ::text", {"\"two \"", "\"four\""}},
    {kPage, "div > *::text", {"\"two \"", "\"four\""}},
    {kPage, ":not(p)::text", {"\"one\"", "\"three\""}},
    // A descendant combinator before it: every text node below, the match's own included.
    {kPage, "div ::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\""}},
    {kPage, "div *::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\""}},
    {kPage, "div > * ::text", {"\"two \"", "\"three\"", "\"four\""}},
    {kPage, "body #p2 ::text", {"\"four\""}},
    // A compound with tests after the combinator takes that element's children only.
    {kPage, "div *:not(b)::text", {"\"two \"", "\"four\""}},
    // Alone: every text node whose parent is an element.
    {kPage, "::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    {kPage, "*::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    // Nested matches: document order, each text once.
    {kNested, "div::text", {"\"x\"", "\"y\"", "\"z\""}},
    {kNested, "div ::text", {"\"x\"", "\"y\"", "\"z\""}},
    {kNested, "#i ::text, div::text", {"\"x\"", "\"y\"", "\"z\""}},
    {kPage, "p ::text, b::text, p::text", {"\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    // Groups mixing forms: at one node the node first, then its values.
    {kPage, "b::text, p::text", {"\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    {kPage, "p::text, p", {"p#p1", "\"two \"", "p#p2", "\"four\"", "p#p3", "\"five\""}},
    {kPage, "p::attr(id), #p2, b::text", {"@id=p1", "\"three\"", "p#p2", "@id=p2", "@id=p3"}},
    {kPage,
     ":contains(three), :contains(three)::text",
     {"html", "body", "div#a", "\"one\"", "p#p1", "\"two \"", "b", "'three'", "\"three\""}},
    // Attribute values in the element's attribute order, whatever the chain order.
    {kPage, "#p2::attr(class), #p2::attr(id)", {"@id=p2", "@class=x"}},
    {kPage, "p::attr(id), [id]::attr(id), p::attr(ID)", {"@id=a", "@id=p1", "@id=p2", "@id=p3"}},
    {kPage, "p::attr(class)", {"@class=x"}},
    {kPage, "p::attr(nosuch), p::attr(\"ID\")", {}},
    {kPage, "nosuch::text, nosuch::attr(id)", {}},
    // Template contents are children like any other.
    {"<template id=t><p>in</p>tail</template>", "template::text, template ::text", {"\"in\"", "\"tail\""}},
    {"<template id=t><p>in</p>tail</template>", "p::text, template::attr(id)", {"@id=t", "\"in\""}},
};

TEST(QueryItemsTest, Entries) {
  for (const Case& c : kCases) {
    auto doc = document::parseDocument(c.html);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(labels(queryItems(doc.value()->root, c.selector)), c.expected) << c.selector << " on " << c.html;
    // The index is built from the same tree that is queried, because its node numbers mean nothing
    // for another one.
    const auto index = DocumentIndex::build(*doc.value()->root);
    EXPECT_EQ(labels(queryItems(doc.value()->root, c.selector, index.get())), c.expected) << c.selector;
  }
}

TEST(QueryItemsTest, AttributeKeys) {
  // A repeated key gives every value in the element's own order; a string
  // name keeps its case, an identifier is lower-cased as in [NAME].
  auto doc = buildTree("<html><body><svg viewBox=v><a href=1 xlink=2 href=3></a></svg></body></html>");
  struct KeyCase {
    std::string_view selector;
    Entries expected;
  };
  // The last rows show the effect of quoting: viewBox as an identifier becomes viewbox and misses
  // the stored key, while the quoted form matches it exactly.
  const KeyCase cases[] = {
      {"a::attr(href)", {"@href=1", "@href=3"}},
      {"a::attr(href), a::attr(HREF)", {"@href=1", "@href=3"}},
      {"svg::attr(viewBox)", {}},
      {"svg::attr('viewBox')", {"@viewBox=v"}},
      {"svg::attr('viewbox')", {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(labels(queryItems(doc->root, c.selector)), c.expected) << c.selector;
  }
}

TEST(QueryItemsTest, PlainSelectorsGiveWholeMatchesOnly) {
  auto doc = document::parseDocument(kPage);
  QueryItems items = queryItems(doc.value()->root, "p, b");
  // With no extracting chain the parts list stays empty, yet entryLabel still gets kWholeNode for
  // each entry, so callers can ask for the part without checking first.
  EXPECT_TRUE(items.parts.empty());
  EXPECT_EQ(labels(items), (Entries{"p#p1", "b", "p#p2", "p#p3"}));
  // A selector that does not compile gives an empty result here, as does a null root on the next
  // line; neither is reported as an error.
  EXPECT_EQ(queryItems(doc.value()->root, "p::text(").size(), 0u);
  EXPECT_EQ(queryItems(nullptr, "p::text").size(), 0u);
}

TEST(QueryItemsTest, DeepTreesDoNotExhaustTheStack) {
  constexpr int kDepth = 200000;
  std::string markup = "<html><body>";
  // The divs are never closed, so each one nests in the one before and holds a single text "t"
  // ahead of its child.
  for (int i = 0; i < kDepth; ++i) markup += "<div>t";
  auto doc = buildTree(markup);
  EXPECT_EQ(queryItems(doc->root, "body ::text").size(), static_cast<size_t>(kDepth));
  // Each div yields itself and its one text, so 200000 levels give 400000 entries.
  EXPECT_EQ(queryItems(doc->root, "div::text, div").size(), static_cast<size_t>(2 * kDepth));
}

// Random trees and selectors: the entries must be those a plain reading of
// each chain's meaning gives, node by node, with accepts.
std::string randomMarkup(std::mt19937& rng, int depth) {
  static const char* kOpen[] = {"<a>", "<b class=x>", "<a id=i class=y class=x>", "<b id=j>"};
  static const char* kTexts[] = {"p", "q", " ", "\n "};
  std::string out;
  for (int i = static_cast<int>(rng() % 4); i > 0; --i) {
    // At depth 0 only text is produced, which ends the recursion. Two of the four texts are pure
    // white space, so the rule that drops them is exercised often.
    if (rng() % 3 == 0 || depth == 0) {
      out += kTexts[rng() % 4];
      continue;
    }
    const char* open = kOpen[rng() % 4];
    out += open;
    out += randomMarkup(rng, depth - 1);
    // The second character of the opening tag is the element's letter, which is enough to choose
    // the closing tag.
    out += open[1] == 'a' ? "</a>" : "</b>";
  }
  return out;
}

std::string randomSelector(std::mt19937& rng) {
  static const char* kCompounds[] = {"a", "b", "*", ".x", ":contains(p)", "#i"};
  static const char* kEnds[] = {"", "::text", " ::text", " *::text", " > ::text", "::attr(class)", "::attr(id)"};
  std::string out;
  for (int c = 1 + static_cast<int>(rng() % 3); c > 0; --c) {
    if (!out.empty()) out += ", ";
    out += kCompounds[rng() % 6];
    // Half of the chains get a second compound, joined by a descendant or a child combinator.
    // Together with the endings this produces both plain and deep text forms.
    if (rng() % 2 == 0) out += std::string(rng() % 2 == 0 ? " " : " > ") + kCompounds[rng() % 6];
    out += kEnds[rng() % 7];
  }
  return out;
}

// Whether a chain of `kind` (and key `name`) in `group` accepts `n`.
bool anyAccepts(const QueryGroup& group, ExtractKind kind, const DocNode& n, MatchContext& context,
                std::string_view name = {}) {
  for (const QueryChain& chain : group.chains) {
    // The name matters only for attribute chains; for the other kinds it is ignored, which is why
    // it may be left out of the call.
    if (chain.extract == kind && (kind != ExtractKind::Attr || chain.attrName == name) &&
        accepts(chain, n, context)) {
      return true;
    }
  }
  return false;
}

TEST(QueryItemsTest, AgreesWithAcceptsOnRandomTrees) {
  std::mt19937 rng(17);
  size_t entries = 0;
  for (int tree = 0; tree < 150; ++tree) {
    std::string markup = "<html><body>" + randomMarkup(rng, 5) + "</body></html>";
    auto doc = buildTree(markup);
    const auto index = DocumentIndex::build(*doc->root);
    for (int q = 0; q < 20; ++q) {
      const std::string text = randomSelector(rng);
      QueryResult compiled = compileQuery(text);
      ASSERT_TRUE(compiled.has_value()) << text;
      const QueryGroup& group = compiled.value();
      MatchContext context;
      Entries expected;
      for (const DocNode* n = doc->root->firstChild(); n != nullptr;) {
        if (anyAccepts(group, ExtractKind::None, *n, context)) expected.push_back(nodeLabel(*n));
        if (n->kind() == NodeKind::Text && n->data().find_first_not_of(" \n") != std::string_view::npos) {
          bool taken = anyAccepts(group, ExtractKind::Text, *n->parent(), context);
          for (const DocNode* a = n->parent(); a != doc->root && !taken; a = a->parent()) {
            taken = anyAccepts(group, ExtractKind::DeepText, *a, context);
          }
          if (taken) expected.push_back("\"" + std::string(n->data()) + "\"");
        }
        for (const document::NodeAttr& attr : n->attributes()) {
          if (anyAccepts(group, ExtractKind::Attr, *n, context, attr.key())) {
            expected.push_back("@" + std::string(attr.key()) + "=" + std::string(attr.value()));
          }
        }
        n = document::nextInTree(n, doc->root);
      }
      entries += expected.size();
      ASSERT_EQ(labels(queryItems(doc->root, text)), expected) << text << " on " << markup;
      ASSERT_EQ(labels(queryItems(doc->root, text, index.get())), expected) << text << " on " << markup;
    }
  }
  EXPECT_GT(entries, 5000u);
}

}  // namespace
}  // namespace selector
