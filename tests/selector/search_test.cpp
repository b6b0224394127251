#include "selector/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "document/parse.hpp"
#include "selector/compile.hpp"
#include "selector/document_index.hpp"
#include "selector/work_budget.hpp"
#include "support/mini_tree.hpp"
#include "support/random_query.hpp"

namespace selector {
namespace {

using document::DocNode;
using testing_support::buildTree;
using testing_support::Entries;
using testing_support::entryLabels;
using testing_support::nodeLabel;

// The labels of `nodes`, space-separated.
std::string labels(const std::vector<const document::DocNode*>& nodes) {
  std::string out;
  for (const document::DocNode* n : nodes) {
    if (!out.empty()) out += ' ';
    out += nodeLabel(*n);
  }
  return out;
}

// The labels of the matches. The search from the document's index must
// find the same.
std::string run(std::string_view markup, std::string_view selector) {
  auto doc = buildTree(markup);
  const std::vector<const document::DocNode*> found = queryDocument(doc->root, selector);
  EXPECT_EQ(queryDocument(doc->root, selector, DocumentIndex::build(*doc->root).get()), found) << selector;
  return labels(found);
}

constexpr std::string_view kHello = "<html><head></head><body><p>Hello <b>World</b></p></body></html>";
constexpr std::string_view kMatchPage =
    "<!DOCTYPE html><!--top--><html><head><title>T</title></head><body>"
    "<div id=d1><p id=p1>one</p><div id=d2><p id=p2>two</p></div></div><p id=p3>three</p>"
    "</body></html>";

struct MatchCase {
  std::string_view markup;
  std::string_view selector;
  std::string_view expected;
};

const MatchCase kMatchCases[] = {
    // Selectors that do not compile match nothing.
    {kMatchPage, "p[", ""},
    {kMatchPage, ":foo", ""},
    {kMatchPage, "p::before", ""},
    {kMatchPage, "nosuchtag", ""},
    // Document order, outer first, each node once.
    {kMatchPage, "div", "div#d1 div#d2"},
    {kMatchPage, "p, div", "div#d1 p#p1 div#d2 p#p2 p#p3"},
    {kMatchPage, "p, p", "p#p1 p#p2 p#p3"},
    {kMatchPage, "*", "html head title body div#d1 p#p1 div#d2 p#p2 p#p3"},
    // The root element.
    {kMatchPage, "html", "html"},
    {kMatchPage, ":root", "html"},
    {kMatchPage, "html:first-child", ""},
    {kMatchPage, "html:only-child", ""},
    {kMatchPage, "html:nth-child(1)", ""},
    {kMatchPage, "html:first-of-type", ""},
    // Combinators.
    {kMatchPage, "div p", "p#p1 p#p2"},
    {kMatchPage, "div > p", "p#p1 p#p2"},
    {kMatchPage, "body > p", "p#p3"},
    {kMatchPage, "div div p", "p#p2"},
    {kMatchPage, "html div p", "p#p1 p#p2"},
    {kMatchPage, "p + div", "div#d2"},
    {kMatchPage, "div + p", "p#p3"},
    {kMatchPage, "div ~ p", "p#p3"},
    {kMatchPage, "p ~ *", "div#d2"},
    {kMatchPage, "head ~ body p", "p#p1 p#p2 p#p3"},
    {kMatchPage, "title + *", ""},
    {"<html><body><div></div> text <!-- c --><p></p></body></html>", "div + p", "p"},
    {"<html><body><div></div><span></span><p></p></body></html>", "div + p", ""},
    {"<html><body><div></div><span></span><p></p></body></html>", "div ~ p", "p"},
    // A left part that must be tried at more than the nearest candidate.
    {"<html><body><a></a><b id=outer><c></c><b id=inner><d></d></b></b></body></html>", "a ~ b d", "d"},
    {"<html><body><x></x><a></a><y></y><a></a><b></b></body></html>", "x + a ~ b", "b"},
    {"<html><body><s><a></a></s><s><i><a><a></a></a></i></s></body></html>", "s > a a", ""},
    {"<html><body><s><i></i><a><a></a></a></s></body></html>", "s > i + a a", "a"},
    // Text tests reach text and comment nodes, but not text beside the root element.
    {"pq<html><body>p<b>q</b></body></html>pq", ":contains(pq)", "html body"},
    {"pq<html><body>p<b>q</b></body></html>pq", ":contains(q)", "html body b 'q'"},
    {"pq<html><body>p<b>q</b></body></html>pq", ":contains(q), i", "html body b 'q'"},
    {kHello, ":contains('hello')", "html body p 'Hello '"},
    {kHello, "p:contains(hello)", "p"},
    {kHello, ":containsown(world)", "b"},
    {kHello, ":contains('hello world')", "html body p"},
    {kHello, ":contains('')", "html head body p 'Hello ' b 'World'"},
    {kHello, "*:contains(world)", "html body p b 'World'"},
    {kHello, "b:contains(world)", "b"},
    {kHello, ":matches(^Hello World$)", "html body p"},
    {kHello, ":matches(^World$)", "b 'World'"},
    {kHello, ":matchesown(o $)", "p"},
    {"<html><body><!--hello--><p>a<!--x-->b</p></body></html>", ":contains(ab)", "html body p"},
    {"<html><body><!--hello--></body></html>", ":contains(hello)", ""},
    {"<html><body><!--c--></body></html>", ":matches(^$)", "html body <!--c-->"},
    {"<html><body><p>ÄRGER</p></body></html>", "p:contains(ärger)", "p"},
    {"<html><body><p>İx</p><p>Kx</p></body></html>", "p:contains(ix), p:contains('\\212a x')", "p p"},
    // :contains is answered per node, including overlapping occurrences.
    {"<html><body><p>aa</p><p>a<b>a</b>a</p></body></html>", "p:contains(aaa)", "p"},
    {"<html><body><p>xab</p><p>b</p></body></html>", "p:contains(ab)", "p"},
    {"<html><body><p id=1>aaaaaaaaaaaaaaaaaaaa</p><p id=2>aaaaaaaaaaa</p><p id=3>b<i>aaaaaa</i>aaaaaa</p></body></html>",
     "p:contains(aaaaaaaaaaaa)", "p#1 p#3"},
    {"<html><body><p id=1>abcabcabcabcabd</p><p id=2>abcabcabcab<b>d</b></p><p id=3>abcabcabcabcab</p></body></html>",
     "p:contains(abcabcabcabd)", "p#1 p#2"},
    {"<html><body><p id=1>abcabcabcabcabd</p><p id=2>abcabcabcab<b>d</b></p></body></html>",
     "p:containsown(abcabcabcabd), [id*='2']:containsown(abcabcabcabd)", "p#1"},
    // Language.
    {"<html lang='en-GB'><body><p lang=fr>x<!--c--></p></body></html>", ":lang(en)", "html body p 'x' <!--c-->"},
    {"<html lang='EN'><body></body></html>", ":lang(en)", ""},
    {"<html lang='english'><body></body></html>", ":lang(en)", ""},
    {"<html><body lang=de><p lang=fr>x</p></body></html>", "p:lang(de)", "p"},
    // :empty.
    {"<html><body><p id=a> </p><p id=b><!-- c --></p><p id=c>&nbsp;</p><p id=d><br></p><p id=e>x</p></body></html>",
     "p:empty", "p#a p#b p#c"},
    // Attributes.
    {"<html><body><p class='a b'></p></body></html>", "[class~=b]", "p"},
    {"<html><body><p id=1 class='a  b'></p><p id=2 class=' a'></p><p id=3 class=a></p></body></html>",
     "[class~='']", "p#1 p#2"},
    {"<html><body><p class=B></p><p class='a b'></p></body></html>", ".b", "p"},
    {"<html><body><a id=1 href=' '></a><a id=2 href=x></a><a id=3 href=''></a></body></html>", "[href^='']",
     "a#2"},
    {"<html><body><p a=x></p><p a=y></p><p></p></body></html>", "p[a!=x]", "p p"},
    {"<html><body><p id=1 lang=en></p><p id=2 lang=en-US></p><p id=3 lang=english></p></body></html>",
     "[lang|=en]", "p#1 p#2"},
    {"<html><body><p id=1 a=b></p><p id=2 a=B></p><p id=3 a=c></p></body></html>", "[a=B i]", "p#1 p#2"},
    {"<html><body><p id=1 a=bc></p><p id=2 a=BC></p><p id=3 a=cb></p></body></html>", "[a^=B i]", "p#1 p#2"},
    {"<html><body><p id=1 a=xy></p><p id=2 a=yx></p></body></html>", "[a#=^x]", "p#1"},
    {"<html><body><p id=1 a=xy></p><p id=2 a=yx></p></body></html>", "[a#=y]", "p#1 p#2"},
    {"<html><body><p a=1 a=2></p></body></html>", "[a='2']", "p"},
    {"<html><body><svg viewBox=x><foreignObject></foreignObject></svg></body></html>", "[viewbox], foreignobject",
     ""},
    // Names outside the tag table compare by name; a known name only as stored.
    {"<html><body><DIV></DIV><my-el></my-el><my-em></my-em><menuitem></menuitem></body></html>",
     "div, my-el, menuitem, DIV", "my-el menuitem"},
    // Links, checked, enabled.
    {"<html><body><a id=1 href=''></a><a id=2 name=x></a><area href=x><span href=x></span></body></html>",
     "*:link", "a#1 area"},
    {"<html><body><input id=1 type='CHECKBOX' checked><input id=2 checked><input id=3 type=radio checked>"
     "<option id=4 selected></option></body></html>",
     ":checked", "input#1 input#3 option#4"},
    {"<html><body><fieldset disabled><legend><input id=1></legend><input id=2></fieldset></body></html>",
     ":disabled", "fieldset input#2"},
    {"<html><body><fieldset disabled><legend><input id=1></legend><input id=2></fieldset></body></html>",
     ":enabled", "input#1"},
    {"<html><body><fieldset disabled><legend></legend><legend><input id=1></legend></fieldset></body></html>",
     ":disabled", "fieldset input#1"},
    {"<html><body><a href=x></a><a></a><button disabled></button><optgroup></optgroup><div disabled></div></body></html>",
     ":enabled", "a optgroup"},
    {"<html><body><input><select></select><textarea></textarea><button></button><p></p></body></html>", ":input",
     "input select textarea button"},
    // Structure.
    {"<html><body><ul><li id=1></li><li id=2></li><li id=3></li><li id=4></li><li id=5></li></ul></body></html>",
     "li:nth-child(2n+1)", "li#1 li#3 li#5"},
    {"<html><body><ul><li id=1></li><li id=2></li><li id=3></li><li id=4></li><li id=5></li></ul></body></html>",
     "li:nth-last-child(-n+2)", "li#4 li#5"},
    {"<html><body><ul><li id=1></li><li id=2></li><li id=3></li></ul></body></html>", "li:nth-child(-n+0)", ""},
    {"<html><body><div><p id=1></p>t<span></span><p id=2></p><p id=3></p></div></body></html>", "p:nth-of-type(2)",
     "p#2"},
    {"<html><body><div><p id=1></p>t<span></span><p id=2></p><p id=3></p></div></body></html>",
     "div :last-of-type", "span p#3"},
    {"<html><body><div><p id=1></p>t<span></span><p id=2></p><p id=3></p></div></body></html>",
     "div :only-of-type", "span"},
    {"<html><body><div><p>x</p></div></body></html>", "div :only-child", "p"},
    // :not, :has, :haschild.
    {kMatchPage, "p:not(#p1, div > p)", "p#p3"},
    {kMatchPage, "body :not(p)", "div#d1 div#d2"},
    {kMatchPage, "div:has(p)", "div#d1 div#d2"},
    {kMatchPage, "div:has(div p)", "div#d1 div#d2"},
    {kMatchPage, "div:haschild(div)", "div#d1"},
    {kHello, "p:haschild(:contains(hello))", "p"},
    {"<html><body><div><section><p></p></section></div></body></html>", "section:has(div p)", "section"},
    // :hover and friends never match.
    {kMatchPage, "p:hover, p:visited", ""},
};

TEST(QueryDocumentTest, Matches) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(run(c.markup, c.selector), c.expected) << c.selector << " on " << c.markup;
  }
}

// The same through the HTML parser, for cases whose tree the parser shapes.
std::string runParsed(std::string_view html, std::string_view selector) {
  auto doc = document::parseDocument(html);
  return labels(queryDocument(doc.value()->root, selector));
}

const MatchCase kParsedCases[] = {
    {"<p>Hello <b>World</b></p>", ":contains('hello')", "html body p 'Hello '"},
    {"<p>Hello <b>World</b></p>", ":containsown(world)", "b"},
    {"<p>Hello <b>World</b></p>", ":contains('hello world')", "html body p"},
    {"<!DOCTYPE html><!--a--><p>x", "*", "html head body p"},
    {"<p>x", "html:first-child, :root:only-child, html:nth-child(1)", ""},
    {"<html lang='en-GB'><p lang=fr>x<!--c--></p>", ":lang(en)", "html head body p 'x' <!--c-->"},
    {"<html lang='EN'><p>x</p>", ":lang(en)", ""},
    {"<p id=1> </p><p id=2><!-- c --></p><p id=3>&nbsp;</p><p id=4><br></p>", ":empty", "head p#1 p#2 p#3 br"},
    {"<div></div> text <!-- c --><p>", "div + p", "p"},
    {"<div></div><span></span><p>", "div + p, div ~ p", "p"},
    {"<fieldset disabled><legend><input id=1></legend><input id=2></fieldset>", ":disabled", "fieldset input#2"},
    {"<fieldset disabled><legend><input id=1></legend><input id=2></fieldset>", ":enabled", "input#1"},
    {"<svg viewBox='0 0 1 1'><foreignObject></foreignObject></svg>", "foreignobject, [viewbox], svg", "svg"},
    {"<a href=''>x</a><a name=x>y</a>", "a:link", "a"},
    {"<input type='CHECKBOX' checked><input checked id=2>", "input:checked", "input"},
    {"<ul><li>1<li>2<li>3</ul>", "li:nth-child(odd)", "li li"},
};

TEST(QueryDocumentTest, ParsedDocuments) {
  for (const MatchCase& c : kParsedCases) {
    EXPECT_EQ(runParsed(c.markup, c.selector), c.expected) << c.selector << " on " << c.markup;
  }
}

TEST(QueryDocumentTest, NullRootAndDocumentLevelNodes) {
  EXPECT_TRUE(queryDocument(nullptr, "p").empty());
  // Doctype and comment children of the document are not searched.
  EXPECT_EQ(run(kMatchPage, ":contains('')").substr(0, 4), "html");
  EXPECT_EQ(run("<!--x--><html></html>", ":matches(x)"), "");
}

TEST(QueryDocumentTest, DeepTreesAndLongSelectorsDoNotExhaustTheStack) {
  constexpr int kDepth = 200000;
  std::string markup = "<html><body>";
  for (int i = 0; i < kDepth; ++i) markup += "<div>";
  markup += "<p>x</p>";
  auto doc = buildTree(markup);
  EXPECT_EQ(queryDocument(doc->root, "p").size(), 1u);
  EXPECT_EQ(queryDocument(doc->root, "div:has(p)").size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(queryDocument(doc->root, "div:haschild(p)").size(), 1u);
  EXPECT_EQ(queryDocument(doc->root, "div > p:contains(x):only-child:lang(x)").size(), 0u);
  EXPECT_EQ(queryDocument(doc->root, "html div:contains(x) > p:matches(x)").size(), 1u);
  // A long chain of descendant combinators stays linear.
  std::string chain;
  for (int i = 0; i < 20000; ++i) chain += "div ";
  chain += "p";
  EXPECT_EQ(queryDocument(doc->root, chain).size(), 1u);
  std::string tooLong = "section " + chain;
  EXPECT_EQ(queryDocument(doc->root, tooLong).size(), 0u);
  // Left parts that fail far from every subject: each combinator's search
  // is remembered once climbing dominates, so these stay fast.
  EXPECT_EQ(queryDocument(doc->root, "section div").size(), 0u);
  EXPECT_EQ(queryDocument(doc->root, "body > div div > div p").size(), 1u);
  EXPECT_EQ(queryDocument(doc->root, "html > body div").size(), static_cast<size_t>(kDepth));
}

TEST(QueryDocumentTest, DeepestAllowedNestingMatches) {
  auto doc = buildTree(kMatchPage);
  struct Case {
    std::string_view open;
    std::string_view inner;
    std::string_view expected;
  };
  const Case cases[] = {
      {":not(", "p", "p#p1 p#p2 p#p3"},  // an even number of :not
      {":haschild(", "div", ""},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < kMaxNesting; ++i) text += c.open;
    text += c.inner;
    text += std::string(kMaxNesting, ')');
    EXPECT_EQ(labels(queryDocument(doc->root, text)), c.expected) << c.open;
  }
  // p under 300 nested divs: 256 nested :has reach the ancestors above the
  // 255th ancestor of p (the 46th div), that is html, body and 45 divs.
  std::string markup = "<html><body>";
  for (int i = 0; i < 300; ++i) markup += "<div>";
  markup += "<p></p>";
  auto deep = buildTree(markup);
  std::string text;
  for (int i = 0; i < kMaxNesting; ++i) text += ":has(";
  text += "p" + std::string(kMaxNesting, ')');
  EXPECT_EQ(queryDocument(deep->root, text).size(), 47u);
}

TEST(QueryDocumentTest, WideTreesStayFast) {
  constexpr int kWidth = 200000;
  std::string markup = "<html><body><p id=first></p>";
  for (int i = 0; i < kWidth; ++i) markup += "<p></p>";
  auto doc = buildTree(markup);
  EXPECT_EQ(queryDocument(doc->root, "section ~ p").size(), 0u);
  EXPECT_EQ(queryDocument(doc->root, "#first ~ p").size(), static_cast<size_t>(kWidth));
  EXPECT_EQ(queryDocument(doc->root, "p:nth-last-child(1)").size(), 1u);
  EXPECT_EQ(queryDocument(doc->root, "p:nth-of-type(2n)").size(), static_cast<size_t>(kWidth / 2));
}

constexpr std::string_view kEntryPage =
    "<div id=a>one<p id=p1>two <b>three</b></p>  <p id=p2 class=x>four</p>\n</div><p id=p3>five</p>";
constexpr std::string_view kNested = "<div id=o>x<div id=i>y</div>z</div>";

struct EntryCase {
  std::string_view html;
  std::string_view selector;
  Entries expected;
};

const EntryCase kEntryCases[] = {
    // Text children of each match; text that is only white space is left out.
    {kEntryPage, "div::text", {"\"one\""}},
    {kEntryPage, "p::text", {"\"two \"", "\"four\"", "\"five\""}},
    {kEntryPage, "div > ::text", {"\"two \"", "\"four\""}},
    {kEntryPage, "div > *::text", {"\"two \"", "\"four\""}},
    {kEntryPage, ":not(p)::text", {"\"one\"", "\"three\""}},
    // A descendant combinator before it: every text node below, the match's own included.
    {kEntryPage, "div ::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\""}},
    {kEntryPage, "div *::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\""}},
    {kEntryPage, "div > * ::text", {"\"two \"", "\"three\"", "\"four\""}},
    {kEntryPage, "body #p2 ::text", {"\"four\""}},
    // A compound with tests after the combinator takes that element's children only.
    {kEntryPage, "div *:not(b)::text", {"\"two \"", "\"four\""}},
    // Alone: every text node whose parent is an element.
    {kEntryPage, "::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    {kEntryPage, "*::text", {"\"one\"", "\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    // Nested matches: document order, each text once.
    {kNested, "div::text", {"\"x\"", "\"y\"", "\"z\""}},
    {kNested, "div ::text", {"\"x\"", "\"y\"", "\"z\""}},
    {kNested, "#i ::text, div::text", {"\"x\"", "\"y\"", "\"z\""}},
    {kEntryPage, "p ::text, b::text, p::text", {"\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    // Groups mixing forms: at one node the node first, then its values.
    {kEntryPage, "b::text, p::text", {"\"two \"", "\"three\"", "\"four\"", "\"five\""}},
    {kEntryPage, "p::text, p", {"p#p1", "\"two \"", "p#p2", "\"four\"", "p#p3", "\"five\""}},
    {kEntryPage, "p::attr(id), #p2, b::text", {"@id=p1", "\"three\"", "p#p2", "@id=p2", "@id=p3"}},
    {kEntryPage,
     ":contains(three), :contains(three)::text",
     {"html", "body", "div#a", "\"one\"", "p#p1", "\"two \"", "b", "'three'", "\"three\""}},
    // Attribute values in the element's attribute order, whatever the chain order.
    {kEntryPage, "#p2::attr(class), #p2::attr(id)", {"@id=p2", "@class=x"}},
    {kEntryPage, "p::attr(id), [id]::attr(id), p::attr(ID)", {"@id=a", "@id=p1", "@id=p2", "@id=p3"}},
    {kEntryPage, "p::attr(class)", {"@class=x"}},
    {kEntryPage, "p::attr(nosuch), p::attr(\"ID\")", {}},
    {kEntryPage, "nosuch::text, nosuch::attr(id)", {}},
    // Template contents are children like any other.
    {"<template id=t><p>in</p>tail</template>", "template::text, template ::text", {"\"in\"", "\"tail\""}},
    {"<template id=t><p>in</p>tail</template>", "p::text, template::attr(id)", {"@id=t", "\"in\""}},
};

TEST(QueryItemsTest, Entries) {
  for (const EntryCase& c : kEntryCases) {
    auto doc = document::parseDocument(c.html);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(entryLabels(queryItems(doc.value()->root, c.selector)), c.expected)
        << c.selector << " on " << c.html;
    const auto index = DocumentIndex::build(*doc.value()->root);
    EXPECT_EQ(entryLabels(queryItems(doc.value()->root, c.selector, index.get())), c.expected) << c.selector;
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
  const KeyCase cases[] = {
      {"a::attr(href)", {"@href=1", "@href=3"}},
      {"a::attr(href), a::attr(HREF)", {"@href=1", "@href=3"}},
      {"svg::attr(viewBox)", {}},
      {"svg::attr('viewBox')", {"@viewBox=v"}},
      {"svg::attr('viewbox')", {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(entryLabels(queryItems(doc->root, c.selector)), c.expected) << c.selector;
  }
}

TEST(QueryItemsTest, PlainSelectorsGiveWholeMatchesOnly) {
  auto doc = document::parseDocument(kEntryPage);
  QueryItems items = queryItems(doc.value()->root, "p, b");
  EXPECT_TRUE(items.parts.empty());
  EXPECT_EQ(entryLabels(items), (Entries{"p#p1", "b", "p#p2", "p#p3"}));
  EXPECT_EQ(queryItems(doc.value()->root, "p::text(").size(), 0u);
  EXPECT_EQ(queryItems(nullptr, "p::text").size(), 0u);
}

TEST(QueryItemsTest, DeepTreesDoNotExhaustTheStack) {
  constexpr int kDepth = 200000;
  std::string markup = "<html><body>";
  for (int i = 0; i < kDepth; ++i) markup += "<div>t";
  auto doc = buildTree(markup);
  EXPECT_EQ(queryItems(doc->root, "body ::text").size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(queryItems(doc->root, "div::text, div").size(), static_cast<size_t>(2 * kDepth));
}

// A search taken in steps of every size gives exactly queryItems' entries,
// in order, and says it has ended only after the last one.
TEST(SearchTest, StepsGiveQueryItemsEntries) {
  const std::string html = "<p id=a>one <b>two</b></p><p class=x>three</p><a href=h>four</a><p>five</p>";
  auto doc = document::parseDocument(html);
  ASSERT_TRUE(doc);
  const document::DocNode* root = doc.value()->root;
  for (const char* text : {"p", "p, a::attr(href)", "::text", "body *", "zzz", "p:("}) {
    const QueryItems items = queryItems(root, std::string_view(text));
    for (size_t step = 1; step <= 4; ++step) {
      Search search(root, text);
      std::vector<Entry> got;
      bool ended = false;
      for (int guard = 0; !ended && guard < 100; ++guard) {
        const size_t before = got.size();
        ended = search.advance(got, step);
        if (!ended) {
          EXPECT_EQ(got.size() - before, step) << text;
        }
      }
      ASSERT_TRUE(ended) << text;
      ASSERT_EQ(got.size(), items.size()) << text;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].node, items.nodes[i]) << text << " entry " << i;
        EXPECT_EQ(got[i].part, items.part(i)) << text << " entry " << i;
      }
      EXPECT_TRUE(search.advance(got, step));
      EXPECT_EQ(got.size(), items.size());
    }
  }
}

// A stop already set keeps the search from starting; cleared, it goes on.
TEST(SearchTest, StopIsHonoured) {
  auto doc = document::parseDocument("<p>a</p><p>b</p>");
  ASSERT_TRUE(doc);
  Search search(doc.value()->root, "p");
  std::atomic<bool> stop{true};
  std::vector<Entry> got;
  EXPECT_FALSE(search.advance(got, 10, &stop));
  EXPECT_TRUE(got.empty());
  stop = false;
  EXPECT_TRUE(search.advance(got, 10, &stop));
  EXPECT_EQ(got.size(), 2u);
}

// A large page of many posts, built without the parser: about 24 nodes a
// post, with the words the selectors below look for near its start and
// again in every post.
std::unique_ptr<document::Document> postsPage(int posts) {
  std::string markup = "<html lang=en><head><title>t</title></head><body><p id=first>x</p>";
  for (int i = 0; i < posts; ++i) {
    markup += "<div class=post><h2>Title</h2><p>Some words <b>bold</b> about privacy, in a sentence longer than ";
    markup += "sixty-four bytes</p>";
    markup += "<ul><li><a href=/x>link</a></li><li>two</li><li>three</li></ul><!--c--><p>tail</p></div>\n";
  }
  return buildTree(markup + "</body></html>");
}

// The selectors of a table of searches: every source (the walk, the plain
// walk by tag ids, the index's lists top down and from the subject, the
// ":contains" walk) and the facts worked out on first need.
const char* const kSearchSelectors[] = {
    "*",
    "a",
    "p",
    "body *:not(div)",
    "div p",
    "div > p",
    ".post a",
    "h2 + p",
    "div ~ p",
    "#first ~ div",
    ":contains(privacy)",
    ":contains('about privacy'), b",
    "p:contains('about privacy, in a sentence longer than sixty-four bytes')",
    "li:nth-child(2n+1)",
    "li:nth-last-child(1), li:only-child, p:first-of-type",
    "div:has(b)",
    "div:not(:has(i))",
    ":lang(en) b",
    "p:matches(pri.acy)",
    "p:matchesown(^tail$)",
    "a::text",
    "a::attr(href)",
    "body ::text",
    "li::text, h2, a::attr(href)",
    "div ::text, p::text, [href]::attr(href)",
    "zzz",
    "p[",
};

// A search taken in steps of any size gives exactly queryItems' entries,
// from the tree and from its index, and ends with the last of them.
TEST(SearchTest, StepsOfAnySizeGiveTheWholeAnswer) {
  auto doc = postsPage(40);
  const auto index = DocumentIndex::build(*doc->root);
  for (const char* text : kSearchSelectors) {
    for (const DocumentIndex* idx : {static_cast<const DocumentIndex*>(nullptr), index.get()}) {
      const Entries expected = entryLabels(queryItems(doc->root, text, idx));
      for (size_t step : {1, 2, 7, 1000}) {
        Search search(doc->root, text, idx);
        std::vector<Entry> got;
        bool ended = false;
        for (size_t guard = 0; !ended && guard <= expected.size() + 1; ++guard) {
          const size_t before = got.size();
          ended = search.advance(got, step);
          if (!ended) {
            ASSERT_EQ(got.size() - before, step) << text;
          }
        }
        ASSERT_TRUE(ended) << text;
        EXPECT_EQ(entryLabels(got), expected)
            << text << (idx != nullptr ? " from the index" : "") << " in steps of " << step;
      }
    }
  }
}

// "All the rest" (a want of SIZE_MAX) after a first step gives the rest of
// the answer, into a vector that already holds entries.
TEST(SearchTest, AllTheRestAfterAFirstStep) {
  auto doc = postsPage(40);
  const auto index = DocumentIndex::build(*doc->root);
  for (const char* text : kSearchSelectors) {
    for (const DocumentIndex* idx : {static_cast<const DocumentIndex*>(nullptr), index.get()}) {
      const Entries expected = entryLabels(queryItems(doc->root, text, idx));
      Search search(doc->root, text, idx);
      std::vector<Entry> got;
      search.advance(got, 3);
      EXPECT_TRUE(search.advance(got, SIZE_MAX)) << text;
      EXPECT_EQ(entryLabels(got), expected) << text << (idx != nullptr ? " from the index" : "");
    }
  }
}

// Random trees and selectors, taken in random steps: the same entries as
// the whole answer.
TEST(SearchTest, RandomStepsGiveTheWholeAnswer) {
  std::mt19937 rng(99);
  for (int tree = 0; tree < 60; ++tree) {
    auto doc = buildTree("<html><body>" + testing_support::randomEntryMarkup(rng, 5) + "</body></html>");
    const auto index = DocumentIndex::build(*doc->root);
    for (int q = 0; q < 10; ++q) {
      const std::string text = testing_support::randomEntrySelector(rng);
      for (const DocumentIndex* idx : {static_cast<const DocumentIndex*>(nullptr), index.get()}) {
        const Entries expected = entryLabels(queryItems(doc->root, text, idx));
        Search search(doc->root, text, idx);
        std::vector<Entry> got;
        while (!search.advance(got, 1 + rng() % 5)) {
        }
        ASSERT_EQ(entryLabels(got), expected) << text;
      }
    }
  }
}

// A search stopped wherever it is (in a walk, in the middle of working out
// a fact) and then resumed gives the same entries as one never stopped.
TEST(SearchTest, StoppedAndResumedGivesTheSame) {
  auto doc = postsPage(1500);
  const auto index = DocumentIndex::build(*doc->root);
  for (const char* text : kSearchSelectors) {
    for (const DocumentIndex* idx : {static_cast<const DocumentIndex*>(nullptr), index.get()}) {
      const Entries expected = entryLabels(queryItems(doc->root, text, idx));
      for (int every : {2, 3}) {
        Search search(doc->root, text, idx);
        std::atomic<bool> stop{false};
        int looks = 0;
        size_t stops = 0;
        search.onStopCheck([&](uint64_t) {
          if (++looks % every == 0) stop = true;
        });
        std::vector<Entry> got;
        bool ended = false;
        for (int guard = 0; !ended && guard < 1000000; ++guard) {
          ended = search.advance(got, 50, &stop);
          stops += stop ? 1 : 0;
          stop = false;
        }
        ASSERT_TRUE(ended) << text;
        EXPECT_EQ(entryLabels(got), expected)
            << text << (idx != nullptr ? " from the index" : "") << " stopped at every " << every << " look";
        // Every search that does some work is stopped on the way.
        if (every == 2 && search.workDone() > 2 * WorkBudget::kLookEvery) {
          EXPECT_GT(stops, 0u) << text;
        }
      }
    }
  }
}

// The stop flag is looked at after a bounded amount of work wherever the
// search is, and once it is seen the search returns at once, with nothing
// of the node it was working on.
TEST(SearchTest, StopIsSeenWithinBoundedWork) {
  auto doc = postsPage(2000);
  const auto index = DocumentIndex::build(*doc->root);
  // Searches that run long before an entry, each in another loop.
  const char* kLong[] = {
      "zzz",
      "section p",
      "div:has(i)",
      "div:not(:has(b))",
      ":lang(zz)",
      ":contains(zzz)",
      "p:contains('a text of more than sixty-four bytes that appears nowhere in this page at all')",
      "p:matches(zzz)",
      "li:nth-last-child(9)",
      "section ~ p",
      "i::text",
      ":contains(zzz)::text",
  };
  for (const char* text : kLong) {
    for (const DocumentIndex* idx : {static_cast<const DocumentIndex*>(nullptr), index.get()}) {
      Search search(doc->root, text, idx);
      uint64_t last = 0;
      uint64_t widest = 0;
      search.onStopCheck([&](uint64_t work) {
        widest = std::max(widest, work - last);
        last = work;
      });
      std::vector<Entry> got;
      while (!search.advance(got, 1)) {
      }
      EXPECT_LE(widest, 2 * WorkBudget::kLookEvery) << text;
      // Stopped at its tenth look: the search returns right after it.
      Search stopped(doc->root, text, idx);
      std::atomic<bool> stop{false};
      int looks = 0;
      uint64_t seen = 0;
      stopped.onStopCheck([&](uint64_t work) {
        if (++looks == 10) {
          stop = true;
          seen = work;
        }
      });
      std::vector<Entry> none;
      if (stopped.advance(none, 1, &stop)) continue;  // answered in fewer looks
      EXPECT_TRUE(none.empty()) << text;
      EXPECT_LE(stopped.workDone() - seen, 64u) << text;
    }
  }
}

// The first entries of an answer cost work where they lie in the document,
// not in the size of the answer or of the document: no step looks at the
// whole tree first.
TEST(SearchTest, FirstEntriesCostWorkWhereTheyLie) {
  auto small = postsPage(40);
  auto doc = postsPage(20000);
  const auto index = DocumentIndex::build(*doc->root);
  for (const char* text : kSearchSelectors) {
    // Selectors with fewer entries in the first posts must look further.
    if (queryItems(small->root, text).size() < 100) continue;
    for (const DocumentIndex* idx : {static_cast<const DocumentIndex*>(nullptr), index.get()}) {
      Search search(doc->root, text, idx);
      std::vector<Entry> got;
      search.advance(got, 100);
      // A hundred entries lie in the first 40 posts, about a thousand nodes.
      EXPECT_LE(search.workDone(), 20000u) << text << (idx != nullptr ? " from the index" : "");
    }
  }
}

// The explorer runs searches on worker threads over one tree and its
// index, read by all of them at once: each search gives its own answer,
// the same as alone.
TEST(SearchTest, SearchesShareTheTreeAndIndexAcrossThreads) {
  auto doc = postsPage(200);
  const auto index = DocumentIndex::build(*doc->root);
  std::vector<Entries> expected;
  for (const char* text : kSearchSelectors)
    expected.push_back(entryLabels(queryItems(doc->root, text, index.get())));
  std::vector<std::thread> threads;
  std::vector<std::vector<Entries>> got(4);
  for (size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] {
      for (const char* text : kSearchSelectors) {
        Search search(doc->root, text, t % 2 == 0 ? index.get() : nullptr);
        std::vector<Entry> entries;
        while (!search.advance(entries, 1 + t)) {
        }
        got[t].push_back(entryLabels(entries));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::vector<Entries>& answers : got) {
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], expected[i]) << kSearchSelectors[i];
  }
}

}  // namespace
}  // namespace selector
