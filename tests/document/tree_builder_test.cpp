/*
 * Checks tree construction from two sides: fixed markup is parsed and its dump compared with a
 * literal tree, and random markup goes straight to TreeBuilder and is tested against rules meant
 * to hold for any input. The random part has no expected dump, so it relies on the builder's own
 * count of broken invariants and on checkTree. That function confirms the links before the
 * top-level shape, since the shape checks walk those links. The messages print the markup, so a
 * failing round can be turned into a fixed case.
 */
#include "document/tree_builder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/parse.hpp"
#include "support/tree_dump.hpp"

namespace document {
namespace {

using testing_support::parseAndDump;

// The views point into string literals, so they stay valid for the whole run.
struct Case {
  // Shown only in the message of a mismatch.
  const char* name;
  std::string_view html;
  std::string_view dump;
};

// The core algorithms: formatting list, adoption agency, foster parenting,
// scopes kept by index.
const Case kCases[] = {
    {"Noah's Ark keeps three equal entries", "<p><b><b><b><b>x<p>y", R"(| <html>
|   <head>
|   <body>
|     <p>
|       <b>
|         <b>
|           <b>
|             <b>
|               "x"
|     <p>
|       <b>
|         <b>
|           <b>
|             "y"
)"},
    {"Noah's Ark compares attributes in any order", "<p><b a=1 c=2><b c=2 a=1><b a=1 c=2><b c=2 a=1>x<p>y",
     R"(| <html>
|   <head>
|   <body>
|     <p>
|       <b>
|         a="1"
|         c="2"
|         <b>
|           a="1"
|           c="2"
|           <b>
|             a="1"
|             c="2"
|             <b>
|               a="1"
|               c="2"
|               "x"
|     <p>
|       <b>
|         a="1"
|         c="2"
|         <b>
|           a="1"
|           c="2"
|           <b>
|             a="1"
|             c="2"
|             "y"
)"},
    {"adoption agency moves the furthest block", "<a>1<div>2</a>3</div>", R"(| <html>
|   <head>
|   <body>
|     <a>
|       "1"
|     <div>
|       <a>
|         "2"
|       "3"
)"},
    {"adoption agency inner loop drops nodes after the third", "<b><em><i><u><s><div>x</b>y", R"(| <html>
|   <head>
|   <body>
|     <b>
|       <em>
|         <i>
|           <u>
|             <s>
|     <i>
|       <u>
|         <s>
|           <div>
|             <b>
|               "x"
|             "y"
)"},
    {"end tag of a formatting element out of scope is ignored", "<b><table><td></b>x</table>", R"(| <html>
|   <head>
|   <body>
|     <b>
|       <table>
|         <tbody>
|           <tr>
|             <td>
|               "x"
)"},
    {"reconstruction after a cell marker", "<b><table><td>a</td></table>c", R"(| <html>
|   <head>
|   <body>
|     <b>
|       <table>
|         <tbody>
|           <tr>
|             <td>
|               "a"
|       "c"
)"},
    {"foster parenting of elements and formatting", "<table><b>x<tr><td>y</table>", R"(| <html>
|   <head>
|   <body>
|     <b>
|       "x"
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             "y"
)"},
    {"foster parented text merges with text before the table", "a<table>b<tr>c</table>", R"(| <html>
|   <head>
|   <body>
|     "abc"
|     <table>
|       <tbody>
|         <tr>
)"},
    {"li closes li through div but not through special; fostered out of a table",
     "<ul><li>a<div><li>b</div><li>c<table><li>d", R"(| <html>
|   <head>
|   <body>
|     <ul>
|       <li>
|         "a"
|         <div>
|       <li>
|         "b"
|       <li>
|         "c"
|         <li>
|           "d"
|         <table>
)"},
    {"any other end tag stops at a special element", "<span><div><x></span>a</x>b", R"(| <html>
|   <head>
|   <body>
|     <span>
|       <div>
|         <x>
|           "a"
|         "b"
)"},
    {"form end tag removes the form from the middle", "<form><div>a</form>b", R"(| <html>
|   <head>
|   <body>
|     <form>
|       <div>
|         "ab"
)"},
    {"p end tag without p inserts an empty one", "<div></p>a", R"(| <html>
|   <head>
|   <body>
|     <div>
|       <p>
|       "a"
)"},
    {"button scope and list item scope", "<p><button><p>a</button>b<ol><li>c<ol></li>d", R"(| <html>
|   <head>
|   <body>
|     <p>
|       <button>
|         <p>
|           "a"
|       "b"
|     <ol>
|       <li>
|         "c"
|         <ol>
|           "d"
)"},
    {"cell end tag in select closes select and cell", "<table><tr><td><select><option>a</td>b", R"(| <html>
|   <head>
|   <body>
|     "b"
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             <select>
|               <option>
|                 "a"
)"},
};

// Goes on after a mismatch, so one run shows each failing case. In the first entry four b tags are
// open inside p, but the list of formatting elements keeps at most three equal ones, so the second
// p gets three b elements, not four. In the foster parenting entry, b and its text land before the
// table, while the row still goes inside it.
TEST(TreeBuilderTest, Algorithms) {
  for (const Case& c : kCases) EXPECT_EQ(parseAndDump(c.html), c.dump) << c.name;
}

// Checks the links of the whole tree, without recursion, and the shape that
// every parse has: comments, at most one doctype, comments, one html element
// holding one head and then one body or frameset.
void checkTree(const DocNode* root, const std::string& html) {
  const DocNode* n = root;
  while (n) {
    // Trails one sibling behind the loop and ends as the last child seen, or null for a node
    // without children, which is what lastChild() must then return.
    const DocNode* prev = nullptr;
    for (const DocNode* c = n->firstChild(); c; c = c->nextSibling()) {
      ASSERT_EQ(c->parent(), n) << html;
      ASSERT_EQ(c->prevSibling(), prev) << html;
      prev = c;
    }
    ASSERT_EQ(n->lastChild(), prev) << html;
    // The step follows links that were checked when the node or its parent was visited. A bad link
    // has already ended the function through a fatal assertion, so the walk does not go on through
    // it.
    n = nextInTree(n, root);
  }
  int doctypes = 0, htmls = 0;
  const DocNode* htmlEl = nullptr;
  for (const DocNode* c = root->firstChild(); c; c = c->nextSibling()) {
    if (c->kind() == NodeKind::Doctype) {
      ++doctypes;
      // A doctype seen after the html element fails here, as the count is then 1.
      EXPECT_EQ(htmls, 0) << html;
    } else if (c->kind() == NodeKind::Element) {
      ++htmls;
      htmlEl = c;
    } else {
      // Text directly under the document fails here, whitespace included.
      EXPECT_EQ(c->kind(), NodeKind::Comment) << html;
    }
  }
  EXPECT_LE(doctypes, 1) << html;
  // Fatal, because htmlEl is still null when no element was found and is dereferenced next.
  ASSERT_EQ(htmls, 1) << html;
  ASSERT_TRUE(htmlEl->isElement("html") && htmlEl->ns() == Ns::Html) << html;
  int heads = 0, bodies = 0;
  for (const DocNode* c = htmlEl->firstChild(); c; c = c->nextSibling()) {
    // Comments may stand anywhere between the children of html, so they take no part in the order
    // checks.
    if (c->kind() == NodeKind::Comment) continue;
    if (c->kind() == NodeKind::Text) {
      // Text under html is allowed only after head and only as whitespace, like the space in
      // "</head> <body>".
      EXPECT_EQ(heads, 1) << html;
      EXPECT_EQ(c->data().find_first_not_of(" \t\n\f\r"), std::string_view::npos) << html;
      continue;
    }
    ASSERT_EQ(c->kind(), NodeKind::Element) << html;
    if (c->data() == "head") {
      // Compares and counts in one step: the first head gives 0 and passes, a second gives 1 and
      // fails.
      EXPECT_EQ(heads++, 0) << html;
      EXPECT_EQ(bodies, 0) << html;
    } else if (c->data() == "body" || c->data() == "frameset") {
      EXPECT_EQ(heads, 1) << html;
      EXPECT_EQ(bodies++, 0) << html;
    } else {
      // Any other element here must be a noframes that follows the frameset or body, as in
      // "<frameset></frameset><noframes>".
      EXPECT_EQ(c->data(), "noframes") << html;
      EXPECT_EQ(bodies, 1) << html;
    }
  }
  // The checks in the loop catch extra or misplaced elements; these two also catch a missing one.
  EXPECT_EQ(heads, 1) << html;
  EXPECT_EQ(bodies, 1) << html;
}

// Random sequences of markup pieces that stress misnesting, tables, select,
// templates, frameset and foreign content: every one yields a well-linked
// tree of the documented shape.
TEST(TreeBuilderTest, RandomMarkupKeepsTreeShape) {
  // clang-format off
  static const char* const kPieces[] = {
      "<table>", "</table>", "<tr>", "<td>", "</td>", "<th>", "<caption>", "</caption>", "<colgroup>", "<col>",
      "<tbody>", "</tbody>", "<b>", "</b>", "<i>", "</i>", "<a href=x>", "</a>", "<nobr>", "</nobr>",
      "<p>", "</p>", "<div>", "</div>", "<li>", "<dd>", "<ul>", "</ul>", "<select>", "</select>",
      "<option>", "<optgroup>", "</option>", "<template>", "</template>", "<svg>", "</svg>", "<math>",
      "<mi>", "<mtext>", "<annotation-xml encoding=text/html>", "<foreignObject>", "<desc>", "</desc>",
      "<frameset>", "</frameset>", "<frame>", "<noframes>", "<head>", "</head>", "<body>", "</body>",
      "<html>", "</html>", "x", " ", "\n", "<!--c-->", "<!DOCTYPE html>", "<textarea>", "</textarea>",
      "<pre>", "\n", "<form>", "</form>", "<button>", "</button>", "<h1>", "</h2>", "<input type=hidden>",
      "<font color=red>", "</font>", "<br>", "</br>", "<image>", "<plaintext>", "<style>", "</style>",
      "<script>", "</script>", "<title>", "</title>", "<marquee>", "</marquee>", "<ruby>", "<rt>", "<rp>",
      "<applet>", "</applet>", "<object>", "</object>", "<hr>", "<xmp>", "</xmp>", "<iframe>", "</iframe>",
      "<noscript>", "</noscript>", "<![CDATA[x]]>", "</x>", "<y>", "</y>", "\0", "<listing>", "&#13;",
      "<b id=1>", "<b id=2>", "<b class=x id=1>", "<b id=1 class=x>", "<em>", "</em>", "<s>", "</s>", "<u>",
      "<code>", "</code>", "<strong>", "</strong>", "<big>", "<small>", "<tt>", "<strike>", "<font>", "</span>",
      "<span>", "<address>", "</address>", "<dl>", "<dt>", "</dd>", "<h2>", "</li>", "<thead>", "<tfoot>",
  };
  // clang-format on
  constexpr size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string html;
    // Between 0 and 39 pieces, so empty input is covered too.
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      const char* piece = kPieces[rng() % kCount];
      // The piece "\0" is an empty C string, so += would add nothing; the NUL byte has to be
      // pushed by itself.
      if (piece[0] == '\0') html.push_back('\0');
      else html += piece;
    }
    // Made anew each round, and before the builder that fills it, so no nodes carry over between
    // rounds.
    Document doc;
    TreeBuilder builder(html, doc);
    // Turned on before run(), so that the count read afterwards covers the whole build.
    builder.setCheckInvariants(true);
    builder.run();
    EXPECT_EQ(builder.invariantFailures(), 0) << html;
    checkTree(doc.root, html);
    // Fatal assertions in checkTree return only from that function; stopping here keeps the first
    // bad markup as the last one reported.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace document
