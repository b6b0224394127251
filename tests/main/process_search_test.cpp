#include "main/process_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/parse.hpp"
#include "document/serialize.hpp"
#include "selector/query_document.hpp"

namespace cli {
namespace {

struct SearchCase {
  const char* html;
  const char* selector;
  const char* text;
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
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.html) + " / " + c.selector);
    std::string html = c.html;
    auto doc = document::parseDocument(html);
    ASSERT_TRUE(doc.has_value());
    SearchResult r = processSearch(c.selector, doc.value()->root);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.count, c.count);
    // The explorer's piece-by-piece form of the same result.
    std::vector<const document::DocNode*> matches = selector::queryDocument(doc.value()->root, c.selector);
    if (!matches.empty()) {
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
  };
  for (const Case& c : cases) {
    std::string html = c.html;
    auto doc = document::parseDocument(html);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(document::hasChildOfVoidElement(*doc.value()->root), c.has) << c.html;
  }
}

}  // namespace
}  // namespace cli
