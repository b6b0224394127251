#include "main/process_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/parse.hpp"
#include "document/serialize.hpp"
#include "main/match_text.hpp"
#include "selector/search.hpp"

namespace cli {
namespace {

using namespace std::string_literals;

struct SearchCase {
  std::string html;
  std::string selector;
  std::string text;
  size_t count;
};

TEST(ProcessSearch, Table) {
  const SearchCase cases[] = {
      // Empty, unmatched and uncompilable selectors give nothing.
      {"<p>x</p>", "", "", 0},
      {"<p>x</p>", "zzz", "", 0},
      {"<p>x</p>", "p[", "", 0},
      {"<p>x</p>", ":foo", "", 0},
      {"<p>x</p>", "p::before", "", 0},
      // The selector runs unchanged: surrounding blanks are no error here
      // but leading blanks are skipped by the grammar, trailing ones too.
      {"<p>x</p>", " p ", "<p>x</p>\n", 1},
      {"<p>x</p>", "p", "<p>x</p>\n", 1},
      // An element and its descendant are both entries, the outer first.
      {"<div><div>in</div></div>", "div", "<div><div>in</div></div>\n<div>in</div>\n", 2},
      {"<p>a</p><div>b</div><p>c</p>", "p, div", "<p>a</p>\n<div>b</div>\n<p>c</p>\n", 3},
      {"<p>a</p><p>b</p>", "p, p", "<p>a</p>\n<p>b</p>\n", 2},
      // Text and comment nodes can match the text pseudo-classes.
      {"<p>Hello <b>World</b></p>", "p:contains(hello)", "<p>Hello <b>World</b></p>\n", 1},
      {"<p>Hello <b>World</b></p>", ":containsown(world)", "<b>World</b>\n", 1},
      // A match that cannot be written becomes an error line and still counts.
      {"<svg><input>t</input></svg><p>ok</p>", "svg, p",
       "error on result 0: html: void element <input> has child nodes \n<p>ok</p>\n", 2},
      // Output escapes and raw text.
      {"<p title='a\"b'>x &amp; &lt;y&gt; 'z'</p>", "p",
       "<p title=\"a&#34;b\">x &amp; &lt;y&gt; &#39;z&#39;</p>\n", 1},
      {"<script>if (a < b && c) {}</script>", "script", "<script>if (a < b && c) {}</script>\n", 1},
      {"<pre>\n\nx</pre>", "pre", "<pre>\n\nx</pre>\n", 1},
      {"<br><img src=a>", "br, img", "<br/>\n<img src=\"a\"/>\n", 2},
      // Values taken by "::text" and "::attr(NAME)" stand as they are, one
      // per line: references decoded, nothing escaped, NUL and non-ASCII kept.
      {"<p title='a&amp;b &lt;c&gt; \"d\" &#39;e&#39;'>x &amp; &lt;y&gt; &eacute;</p>", "p::attr(title), p::text",
       "a&b <c> \"d\" 'e'\nx & <y> \xC3\xA9\n", 2},
      {"<p title='a\0b' lang=\xC3\xA9>x\0y</p><script>s\0t</script>"s,
       "p::attr(title), [lang]::attr(lang), :root ::text", "a\0b\n\xC3\xA9\nxy\ns\xEF\xBF\xBDt\n"s, 4},
      {"<pre>\nline 1\n\tline 2\n</pre>", "pre::text", "line 1\n\tline 2\n\n", 1},
      {"<ul>\n  <li>a</li>\n  <li> b </li>\n</ul>", "ul ::text", "a\n b \n", 2},
      {"<input disabled><input>", "input::attr(disabled)", "\n", 1},
      // A repeated key gives both values; foreign content keeps the case of
      // its keys, reached by a quoted name.
      {"<a href=1 id=x href=2>", "a::attr(href)", "1\n2\n", 2},
      {"<svg viewBox='0 0 1 1'><a href=#y xlink:href=#x>t</a></svg>",
       "svg::attr(viewBox), svg::attr('viewBox'), svg a::attr(href)", "0 0 1 1\n#y\n#x\n", 3},
      // Text in a template is reached like any other.
      {"<template><p>in</p></template>", "template p::text", "in\n", 1},
      // A group mixing forms: every entry in document order, each in its form.
      {"<h1>T</h1><h2>S<a href=u>L</a></h2>", "h1, h2::text, a::attr(href), h2 ::text", "<h1>T</h1>\nS\nu\nL\n",
       4},
      // Elements matched, nothing taken: no entry, like no match.
      {"<p>x</p>", "p::attr(title)", "", 0},
      {"<p> </p>", "p::text", "", 0},
      {"<p>x</p>", "p::text.a", "", 0},
      // A value is never an error; an element's entry still may be.
      {"<svg><input>t</input></svg><p>ok</p>", "svg, svg ::text, p::text",
       "error on result 0: html: void element <input> has child nodes \nt\nok\n", 3},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.html + " / " + c.selector);
    auto doc = document::parseDocument(c.html);
    ASSERT_TRUE(doc.has_value());
    SearchResult r = processSearch(c.selector, doc.value()->root);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.count, c.count);
    // The explorer's piece-by-piece form of the same result.
    selector::QueryItems matches = selector::queryItems(doc.value()->root, c.selector);
    if (matches.size() != 0) {
      MatchText pieces(std::move(matches));
      EXPECT_EQ(pieces.pieceCount(), c.count);
      EXPECT_EQ(explorer::wholeTextOf(pieces), c.text);
    }
  }
}

TEST(ProcessSearch, NoTree) {
  SearchResult r = processSearch("p", nullptr);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.count, 0u);
}

TEST(ProcessSearch, ContainsMatchesTextNodes) {
  std::string html = "<p>Hello <b>World</b></p>";
  auto doc = document::parseDocument(html);
  SearchResult r = processSearch(":contains('hello')", doc.value()->root);
  EXPECT_EQ(r.count, 4u);  // html, body, p and the text node "Hello "
  EXPECT_EQ(r.text.substr(r.text.size() - 7), "Hello \n");
}

// Streaming hands on exactly processSearch's text; where no entry can fail,
// even one huge entry is handed on while it is written.
TEST(ProcessSearch, StreamingGivesTheSameTextInSmallPieces) {
  std::string big = "<div id=top>";
  for (int i = 0; i < 500; ++i) big += "<p>item " + std::to_string(i) + " &amp; more</p>";
  big += "</div>";
  struct Case {
    std::string html;
    const char* selector;
    bool bounded;  // no entry can fail, so pieces stay small
  };
  const Case cases[] = {
      {big, "div, p:nth-child(250)", true},
      {big, "body", true},
      {"<p>a</p><p>b</p>", "p", true},
      {"<svg><input>t</input></svg><p>ok</p>" + big, "svg, p:first-child, div", false},
      {"<p>x</p>", "zzz", true},
      {big, "div::attr(id), p::text", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    auto doc = document::parseDocument(c.html);
    ASSERT_TRUE(doc.has_value());
    SearchResult whole = processSearch(c.selector, doc.value()->root);
    std::string streamed;
    size_t largest = 0;
    std::string buffer;
    size_t count = streamSearch(c.selector, doc.value()->root, buffer, 64, [&](std::string& piece) {
      largest = std::max(largest, piece.size());
      streamed += piece;
      piece.clear();
      return true;
    });
    streamed += buffer;
    EXPECT_EQ(streamed, whole.text);
    EXPECT_EQ(count, whole.count);
    if (c.bounded) {
      EXPECT_LT(largest, 200u);
    } else {
      EXPECT_GT(largest, 10000u);  // the entries were written whole
    }
  }
}

// The parser records the fact for the document node; a walk over the html
// element finds it in the tree as built.
TEST(HasChildOfVoidElement, Table) {
  struct Case {
    const char* html;
    bool has;
  };
  const Case cases[] = {
      {"<p>x<br>y<img></p>", false},
      {"<svg><input>t</input></svg>", true},
      {"<div><div><svg><g><wbr>t</wbr></g></svg></div></div><p>after</p>", true},
      {"", false},
      {"<svg><area/>x<link></link><source/></svg><math><br>y</math>", false},
      {"<math><mi><link>x</mi><mtext><source><p>q</mtext></math>", false},
      {"<frameset><frame><noframes>x</noframes></frameset>", false},
      {"<table><tr><td><svg><col><path/></col></svg></table>", true},
      {"<svg><title><svg><embed/><track>t</track></svg></title></svg>", false},  // embed breaks out
      {"<svg><title><svg><track>t</track></svg></title></svg>", true},
      {"<b>x<svg><img src=a>z", false},
  };
  for (const Case& c : cases) {
    std::string html = c.html;
    auto doc = document::parseDocument(html);
    ASSERT_TRUE(doc.has_value());
    const document::DocNode* root = doc.value()->root;
    EXPECT_EQ(document::hasChildOfVoidElement(*root), c.has) << c.html;
    EXPECT_EQ(document::hasChildOfVoidElement(*root->lastChild()), c.has) << c.html;
  }
}

}  // namespace
}  // namespace cli
