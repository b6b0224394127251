/*
 * Checks which nodes queryDocument returns and in what order. Hand-written rows go through run or
 * runParsed, which join the labels of the matches into one string to compare with the expected
 * one. Very deep and very wide trees then check that neither the stack nor the running time gives
 * out. Last come random trees, where the result must equal a slower reading of the same question:
 * accepts asked node by node, or the lower-cased text of each node searched directly. Results are
 * pointers into the tree, so each function holds its document until the last use of them.
 */
#include "selector/search.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/parse.hpp"
#include "selector/accepts.hpp"
#include "selector/compile.hpp"
#include "selector/document_index.hpp"
#include "selector/text_fold.hpp"
#include "support/mini_tree.hpp"

namespace selector {
namespace {

using testing_support::buildTree;
using testing_support::nodeLabel;

// Calls `visit` for `top` (may be null) and every node below it, in document
// order.
template <typename Visit>
void forEachInSubtree(const document::DocNode* top, Visit visit) {
  // The step to the next node is a loop and not a recursion, so depth costs no stack. Passing
  // `top` to nextInTree bounds the walk to that subtree; the siblings of `top` are not visited.
  for (const document::DocNode* n = top; n != nullptr;) {
    visit(n);
    n = document::nextInTree(n, top);
  }
}

// The labels of the matches, space-separated. The search from the
// document's index must find the same.
std::string run(std::string_view markup, std::string_view selector) {
  // buildTree keeps the tree as the markup spells it: no head or body is added, which is why rows
  // without a head expect none. The parser's additions are covered by runParsed.
  auto doc = buildTree(markup);
  const std::vector<const document::DocNode*> found = queryDocument(doc->root, selector);
  // The index is a temporary that lives until the end of this full expression, long enough for the
  // search that borrows it through get(). EXPECT and not ASSERT is used because this function
  // returns a value, and ASSERT works only in functions returning void.
  EXPECT_EQ(queryDocument(doc->root, selector, DocumentIndex::build(*doc->root).get()), found) << selector;
  std::string out;
  for (const document::DocNode* n : found) {
    if (!out.empty()) out += ' ';
    out += nodeLabel(*n);
  }
  return out;
}

// "Hello " and "World" sit in different text nodes, so a search for 'hello world' succeeds only on
// nodes whose joined text spans both, here html, body and p, and on neither text node alone.
constexpr std::string_view kHello = "<html><head></head><body><p>Hello <b>World</b></p></body></html>";
// The doctype and the comment come before html, so a search that wrongly included document-level
// nodes would show them first. p3 follows div d1 as a sibling, while p1 and p2 lie inside it,
// which tells the child, descendant and sibling combinators apart.
constexpr std::string_view kPage =
    "<!DOCTYPE html><!--top--><html><head><title>T</title></head><body>"
    "<div id=d1><p id=p1>one</p><div id=d2><p id=p2>two</p></div></div><p id=p3>three</p>"
    "</body></html>";

// `expected` holds labels such as p#p1, 'World' for a text or <!--c--> for a comment, joined by
// single spaces; an empty string means no match. A label may itself contain a space, as 'Hello '
// does, so the strings are compared whole and not split.
struct Case {
  std::string_view markup;
  std::string_view selector;
  std::string_view expected;
};

// Two rows worth tracing. For "a ~ b d", the nearest b above d is #inner, whose earlier sibling is
// c, so the search must go on to #outer, which does follow an a. For the twelve-letter :contains,
// p#2 has one letter too few, while p#3 reaches twelve only by joining the six inside its i with
// the six after it. Rows with a bare pseudo-class, such as ":contains(q)", may also list text and
// comment nodes; a tag, attribute or * in the compound limits it to elements.
const Case kCases[] = {
    // Selectors that do not compile match nothing.
    {kPage, "p[", ""},
    {kPage, ":foo", ""},
    {kPage, "p::before", ""},
    {kPage, "nosuchtag", ""},
    // Document order, outer first, each node once.
    {kPage, "div", "div#d1 div#d2"},
    {kPage, "p, div", "div#d1 p#p1 div#d2 p#p2 p#p3"},
    {kPage, "p, p", "p#p1 p#p2 p#p3"},
    {kPage, "*", "html head title body div#d1 p#p1 div#d2 p#p2 p#p3"},
    // The root element.
    {kPage, "html", "html"},
    {kPage, ":root", "html"},
    {kPage, "html:first-child", ""},
    {kPage, "html:only-child", ""},
    {kPage, "html:nth-child(1)", ""},
    {kPage, "html:first-of-type", ""},
    // Combinators.
    {kPage, "div p", "p#p1 p#p2"},
    {kPage, "div > p", "p#p1 p#p2"},
    {kPage, "body > p", "p#p3"},
    {kPage, "div div p", "p#p2"},
    {kPage, "html div p", "p#p1 p#p2"},
    {kPage, "p + div", "div#d2"},
    {kPage, "div + p", "p#p3"},
    {kPage, "div ~ p", "p#p3"},
    {kPage, "p ~ *", "div#d2"},
    {kPage, "head ~ body p", "p#p1 p#p2 p#p3"},
    {kPage, "title + *", ""},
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
    {kPage, "p:not(#p1, div > p)", "p#p3"},
    {kPage, "body :not(p)", "div#d1 div#d2"},
    {kPage, "div:has(p)", "div#d1 div#d2"},
    {kPage, "div:has(div p)", "div#d1 div#d2"},
    {kPage, "div:haschild(div)", "div#d1"},
    {kHello, "p:haschild(:contains(hello))", "p"},
    {"<html><body><div><section><p></p></section></div></body></html>", "section:has(div p)", "section"},
    // :hover and friends never match.
    {kPage, "p:hover, p:visited", ""},
};

// Each row is checked twice, the walk against the expected labels here and the indexed search
// against the walk inside run. Failures do not stop the loop, so one run reports every bad row.
TEST(QueryDocumentTest, Matches) {
  for (const Case& c : kCases) {
    EXPECT_EQ(run(c.markup, c.selector), c.expected) << c.selector << " on " << c.markup;
  }
}

// The same through the HTML parser, for cases whose tree the parser shapes.
std::string runParsed(std::string_view html, std::string_view selector) {
  // The labels are copied into `out` while `doc` still owns the nodes. Only the plain walk is used
  // here, without an index.
  auto doc = document::parseDocument(html);
  std::string out;
  for (const document::DocNode* n : queryDocument(doc.value()->root, selector)) {
    if (!out.empty()) out += ' ';
    out += nodeLabel(*n);
  }
  return out;
}

// The parser supplies html, head and body, so they turn up in the expected labels: ":empty" also
// finds the head it inserted. It also closes the open li elements, making three siblings of which
// the first and third are odd. In the svg row only svg matches, because the tree keeps the
// mixed-case names viewBox and foreignObject while the selector's names are lower-cased.
const Case kParsedCases[] = {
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
  for (const Case& c : kParsedCases) {
    EXPECT_EQ(runParsed(c.markup, c.selector), c.expected) << c.selector << " on " << c.markup;
  }
}

TEST(QueryDocumentTest, NullRootAndDocumentLevelNodes) {
  // A null root is valid input and gives an empty result.
  EXPECT_TRUE(queryDocument(nullptr, "p").empty());
  // Doctype and comment children of the document are not searched.
  EXPECT_EQ(run(kPage, ":contains('')").substr(0, 4), "html");
  // The x stands only in a comment beside html, and html has no text of its own, so nothing may
  // match.
  EXPECT_EQ(run("<!--x--><html></html>", ":matches(x)"), "");
}

TEST(QueryDocumentTest, DeepTreesAndLongSelectorsDoNotExhaustTheStack) {
  // Deep enough that one call frame per level would be likely to overflow the stack. The divs are
  // left open, so each is the parent of the next and the p ends up in the innermost one.
  constexpr int kDepth = 200000;
  std::string markup = "<html><body>";
  for (int i = 0; i < kDepth; ++i) markup += "<div>";
  markup += "<p>x</p>";
  auto doc = buildTree(markup);
  EXPECT_EQ(queryDocument(doc->root, "p").size(), 1u);
  // Each div is an ancestor of the p, so all of them match, whereas :haschild below accepts only
  // the innermost, its parent.
  EXPECT_EQ(queryDocument(doc->root, "div:has(p)").size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(queryDocument(doc->root, "div:haschild(p)").size(), 1u);
  // The p passes the tests for text and for being an only child, but no element has a lang
  // attribute, so the last test fails.
  EXPECT_EQ(queryDocument(doc->root, "div > p:contains(x):only-child:lang(x)").size(), 0u);
  EXPECT_EQ(queryDocument(doc->root, "html div:contains(x) > p:matches(x)").size(), 1u);
  // A long chain of descendant combinators stays linear.
  std::string chain;
  // The chain needs 20000 nested divs above the p and the tree has ten times that, so it matches.
  // With "section " in front, the leftmost part can never be met, and trying each possible
  // placement of the divs before giving up would not end in reasonable time.
  for (int i = 0; i < 20000; ++i) chain += "div ";
  chain += "p";
  EXPECT_EQ(queryDocument(doc->root, chain).size(), 1u);
  std::string tooLong = "section " + chain;
  EXPECT_EQ(queryDocument(doc->root, tooLong).size(), 0u);
  // Left parts that fail far from every subject: each combinator's search
  // is remembered once climbing dominates, so these stay fast.
  EXPECT_EQ(queryDocument(doc->root, "section div").size(), 0u);
  // Only the outermost div is a child of body, so the leftmost step holds at a single place,
  // almost 200000 levels above the p.
  EXPECT_EQ(queryDocument(doc->root, "body > div div > div p").size(), 1u);
  EXPECT_EQ(queryDocument(doc->root, "html > body div").size(), static_cast<size_t>(kDepth));
}

TEST(QueryDocumentTest, DeepestAllowedNestingMatches) {
  auto doc = buildTree(kPage);
  // This local type hides the Case of the enclosing namespace within the test; its first two
  // members are the repeated opening and the innermost selector.
  struct Case {
    std::string_view open;
    std::string_view inner;
    std::string_view expected;
  };
  // The second row needs a div kMaxNesting levels below the matching element. This page is only a
  // few levels deep, so the answer is empty, but the selector must still compile and run.
  const Case cases[] = {
      {":not(", "p", "p#p1 p#p2 p#p3"},  // an even number of :not
      {":haschild(", "div", ""},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < kMaxNesting; ++i) text += c.open;
    text += c.inner;
    text += std::string(kMaxNesting, ')');
    std::string labels;
    for (const document::DocNode* n : queryDocument(doc->root, text)) {
      if (!labels.empty()) labels += ' ';
      labels += nodeLabel(*n);
    }
    // Only the opening is printed, since the full selector repeats it kMaxNesting times.
    EXPECT_EQ(labels, c.expected) << c.open;
  }
  // p under 300 nested divs: 256 nested :has reach the ancestors above the
  // 255th ancestor of p (the 46th div), that is html, body and 45 divs.
  std::string markup = "<html><body>";
  for (int i = 0; i < 300; ++i) markup += "<div>";
  markup += "<p></p>";
  auto deep = buildTree(markup);
  std::string text;
  // :has looks at strict descendants, so each further level moves the lowest match up by one:
  // ":has(p)" starts at div 300, two levels at div 299, and 256 levels at div 301 - 256 = 45. Divs
  // 1 to 45 with body and html make 47.
  for (int i = 0; i < kMaxNesting; ++i) text += ":has(";
  text += "p" + std::string(kMaxNesting, ')');
  EXPECT_EQ(queryDocument(deep->root, text).size(), 47u);
}

TEST(QueryDocumentTest, WideTreesStayFast) {
  // The p with id first makes kWidth + 1 siblings in all. If each looked back over all its earlier
  // siblings for a section, that would be about 200000 * 200000 / 2, or twenty thousand million
  // steps.
  constexpr int kWidth = 200000;
  std::string markup = "<html><body><p id=first></p>";
  for (int i = 0; i < kWidth; ++i) markup += "<p></p>";
  auto doc = buildTree(markup);
  EXPECT_EQ(queryDocument(doc->root, "section ~ p").size(), 0u);
  EXPECT_EQ(queryDocument(doc->root, "#first ~ p").size(), static_cast<size_t>(kWidth));
  EXPECT_EQ(queryDocument(doc->root, "p:nth-last-child(1)").size(), 1u);
  // The even positions among 200001 siblings are 2 to 200000, which is kWidth / 2 of them; the
  // last p is at an odd position and adds none.
  EXPECT_EQ(queryDocument(doc->root, "p:nth-of-type(2n)").size(), static_cast<size_t>(kWidth / 2));
}

// Random trees with classes, languages and words split over text nodes.
std::string randomMarkup(std::mt19937& rng, int depth) {
  // Few tags, attributes and words are used so that random selectors hit often. The empty
  // attribute entry is listed twice, leaving one element in three without attributes.
  static const char* kTags[] = {"a", "b", "c"};
  static const char* kAttrs[] = {"", "", " class=x", " class='y x'", " lang=en", " id=i"};
  static const char* kTexts[] = {"p", "q", "pq", "P", " "};
  std::string out;
  int children = static_cast<int>(rng() % 4);
  for (int i = 0; i < children; ++i) {
    // Of seven draws two give a text, one a comment and four an element. With 1.5 children on
    // average this makes about 0.86 child elements per element, so trees tend to die out by
    // themselves; `depth` is the hard limit.
    switch (rng() % 7) {
      case 0:
      case 1: out += kTexts[rng() % 5]; break;
      case 2: out += "<!--pq-->"; break;
      default: {
        std::string tag = kTags[rng() % 3];
        out += "<" + tag + kAttrs[rng() % 6] + ">";
        if (depth > 0) out += randomMarkup(rng, depth - 1);
        out += "</" + tag + ">";
      }
    }
  }
  return out;
}

std::string randomSelector(std::mt19937& rng) {
  // The number of heads is taken with std::size, but the tails and combinators are drawn with the
  // literal counts 11 and 6, which must be changed along with their arrays.
  static const char* kHeads[] = {"a",   "b", "c",       "*",           ".x",      "#i",
                                 "c.y", "",  "[class]", "b[lang|=en]", "[id!=i]", ".y.x"};
  static const char* kTails[] = {
      ":contains(pq)", ":contains(q)", ":containsown(p)", ":first-child",    ":lang(en)", ":nth-child(odd)",
      ":empty",        ":not(b)",      ":has(c)",         ":matchesown(^p)", ":root"};
  // Descendant and child combinators are listed twice, so two in three draws give a step that can
  // be matched top down.
  static const char* kCombinators[] = {" ", " > ", " ", " > ", " + ", " ~ "};
  std::string out;
  int chains = 1 + static_cast<int>(rng() % 2);
  for (int c = 0; c < chains; ++c) {
    if (c > 0) out += ", ";
    int compounds = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < compounds; ++k) {
      if (k > 0) out += kCombinators[rng() % 6];
      std::string compound = kHeads[rng() % std::size(kHeads)];
      // An empty head must get a tail, or the text could contain a compound with nothing in it,
      // and the test asserts that each text compiles. A tail alone, such as ":contains(pq)", is
      // also what lets text nodes match.
      if (rng() % 3 == 0 || compound.empty()) compound += kTails[rng() % 11];
      out += compound;
    }
  }
  return out;
}

// The walk matches chains of descendant and child combinators top-down, and
// the search from an index starts from its lists; both must find exactly
// the nodes accepts accepts, in document order.
TEST(QueryDocumentTest, AgreesWithAcceptsOnRandomTrees) {
  std::mt19937 rng(2024);
  int matched = 0;
  for (int tree = 0; tree < 250; ++tree) {
    std::string markup =
        "<!--pq--><html lang=fr><body>" + randomMarkup(rng, 6) + randomMarkup(rng, 5) + "</body></html>";
    auto doc = buildTree(markup);
    const auto index = DocumentIndex::build(*doc->root);
    // The path relies on the fixed start of the markup: the comment is the document's first child,
    // html its sibling, and body the first child of html.
    const document::DocNode* body = doc->root->firstChild()->nextSibling()->firstChild();
    for (int q = 0; q < 20; ++q) {
      std::string text = randomSelector(rng);
      QueryResult compiled = compileQuery(text);
      ASSERT_TRUE(compiled.has_value()) << text;
      // From the document node, and from the body (a root with a parent).
      for (const document::DocNode* root : {static_cast<const document::DocNode*>(doc->root), body}) {
        MatchContext context;
        std::vector<const document::DocNode*> expected;
        // The expectation starts at the children of the root, so the root itself is not in it.
        // Children that are texts or comments are passed over, also when the root is body, while
        // the same kinds of node deeper down are asked about.
        for (const document::DocNode* top = root->firstChild(); top != nullptr; top = top->nextSibling()) {
          if (top->kind() != document::NodeKind::Element) continue;
          forEachInSubtree(top, [&](const document::DocNode* n) {
            if (accepts(compiled.value(), *n, context)) expected.push_back(n);
          });
        }
        matched += static_cast<int>(expected.size());
        ASSERT_EQ(queryDocument(root, compiled.value()), expected)
            << text << " on " << markup << " from " << nodeLabel(*root);
        // The index was built from the document node, so with body as root this also checks that
        // an index for a larger tree does not change the answer.
        ASSERT_EQ(queryDocument(root, compiled.value(), index.get()), expected)
            << text << " on " << markup << " from " << nodeLabel(*root);
      }
    }
  }
  // Guards against a test that passes because nothing matches. 250 trees with 20 selectors and two
  // roots make 10000 searches, so the average must be above one match each.
  EXPECT_GT(matched, 10000);
}

// The deep text of `n`, lower-cased, gathered plainly.
std::string deepLower(const document::DocNode& n) {
  // A text node stands for its own data, an element for the joined texts below it, and other kinds
  // for nothing. Comments are skipped without breaking the text: P, a comment, then Q inside a b
  // reads as "pq".
  if (n.kind() == document::NodeKind::Text) return toLower(n.data());
  std::string out;
  if (n.kind() != document::NodeKind::Element) return out;
  for (const document::DocNode* x = n.firstChild(); x != nullptr;) {
    if (x->kind() == document::NodeKind::Text) out += toLower(x->data());
    x = document::nextInTree(x, &n);
  }
  return out;
}

// :contains finds texts that run over several text nodes, short texts by a
// walk of their own and long ones in the whole document text.
TEST(QueryDocumentTest, ContainsAgreesWithDeepTextOnRandomTrees) {
  // Used both as a needle and as text appended to about half the trees, so that this long needle
  // has places to be found and trees without it.
  const std::string longText(70, 'q');
  std::string pqs;
  std::string pes;
  for (int i = 0; i < 33; ++i) pqs += "pq";
  for (int i = 0; i < 300; ++i) pes += i % 7 == 0 ? "\xC3\x89" : i % 2 == 0 ? "p" : "P";
  // Long texts, with and without the letters of the texts looked for, and
  // letters outside ASCII where their ends are cut.
  const std::string kTexts[] = {"p",
                                "q",
                                "P",
                                " ",
                                "PQPQPQPQPQPQPQPQPQPQ",
                                "pqpqpqpqpqpqpqpqpqp",
                                pes,
                                "\xC3\x89" + pes + "Q",
                                "\xE2\x84\xAA\xC4\xB0" + pes + "\xC4\xB0\xE2\x84\xAA"};
  // The needle pqs is 66 bytes, longer than any run of alternating p and q in a single text, so it
  // is found only across nodes; without its first letter it starts on the other phase. "ki" and
  // "pk" depend on the Kelvin sign, three bytes that become a one-byte k, so positions in the
  // original and the lowered text differ.
  const std::string needles[] = {"pq",     "qp",        "p q", "qq", pqs, pqs.substr(1),
                                 longText, "\xC3\xA9p", "ip",  "ki", "pk"};
  std::mt19937 rng(77);
  int matched = 0;
  for (int tree = 0; tree < 150; ++tree) {
    std::string markup;
    for (int k = 0; k < 40; ++k) {
      // Opening and closing tags are drawn independently, so the markup may leave an a open or
      // close one that was never opened. Two draws in five add text, often next to another text.
      switch (rng() % 5) {
        case 0: markup += "<a>"; break;
        case 1: markup += "</a>"; break;
        case 2: markup += "<!--q-->"; break;
        default: markup += kTexts[rng() % 9];
      }
    }
    if (rng() % 2 == 0) markup += longText;
    auto doc = buildTree("<html><body>" + markup + "</body></html>");
    for (const std::string& needle : needles) {
      std::vector<const document::DocNode*> expected;
      // The walk starts at html and includes text nodes, since a bare :contains can match them.
      // Comments have an empty deep text and no needle is empty, so they are not expected.
      forEachInSubtree(doc->root->firstChild(), [&](const document::DocNode* n) {
        if (deepLower(*n).find(needle) != std::string::npos) expected.push_back(n);
      });
      matched += static_cast<int>(expected.size());
      ASSERT_EQ(queryDocument(doc->root, ":contains('" + needle + "')"), expected) << needle << " in " << markup;
    }
  }
  // As above, a floor on the matches keeps the comparison from passing on empty results alone.
  EXPECT_GT(matched, 1000);
}

}  // namespace
}  // namespace selector
