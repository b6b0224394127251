/*
 * Checks how node trees are written back as HTML text: escaping, void and raw text elements, the
 * stop after plaintext, failures, and very deep trees. Most tests build their nodes by hand, which
 * allows shapes chosen freely, and compare one string that holds either the HTML or the error. The
 * last test goes through the parser first and writes the body it finds, so it also shows what
 * parsing and writing do together.
 */
#include "document/serialize.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc_builder.hpp"
#include "document/parse.hpp"

namespace document {
namespace {

// Builds small trees by hand in its own arena.
class Tree {
 public:
  // An attribute: namespace prefix ("" or "xlink"), key and value.
  struct Attr {
    std::string_view ns, key, value;
  };
  // Arguments are evaluated before the call, so nested calls build a tree from the leaves up.
  // Attributes keep the order of the list, repeated keys included, which the a element with x, x
  // and y relies on.
  DocNode* elem(std::string_view name, std::initializer_list<DocNode*> children = {},
                std::initializer_list<Attr> attrs = {}, Ns ns = Ns::Html) {
    std::vector<NodeAttr> a;
    for (const Attr& x : attrs) {
      // Any non-empty prefix selects the xlink namespace; its text isn't looked at.
      a.push_back(NodeAttr::make(x.ns.empty() ? AttrNs::None : AttrNs::Xlink, x.key, x.value, arena_));
    }
    return adopt(builder_.createElement(name, ns, a), children);
  }
  // Same as elem but in the SVG namespace. Rows use it to show that the writer goes by the name
  // alone: an SVG source is written as void, and an SVG style as raw text.
  DocNode* svg(std::string_view name, std::initializer_list<DocNode*> children = {},
               std::initializer_list<Attr> attrs = {}) {
    return elem(name, children, attrs, Ns::Svg);
  }
  DocNode* text(std::string_view data) { return builder_.createNode(NodeKind::Text, data); }
  DocNode* comment(std::string_view data) { return builder_.createNode(NodeKind::Comment, data); }
  // Makes `child` the only child of `parent`.
  void nest(DocNode* parent, DocNode* child) { builder_.append(parent, child); }

 private:
  // Appends in list order, so the order in a test row is the order in the output.
  DocNode* adopt(DocNode* n, std::initializer_list<DocNode*> children) {
    for (DocNode* c : children) builder_.append(n, c);
    return n;
  }

  // Must stay declared before builder_, which takes a reference to it, because members are
  // initialised in declaration order. Nodes are good only while their Tree lives.
  Arena arena_;
  DocBuilder builder_{arena_};
};

// Folds success and failure into one string, so a table row can expect either with the same
// comparison.
std::string write(const DocNode* n) {
  base::Result<std::string> r = serializeNode(*n);
  return r ? r.value() : "error: " + r.error().message;
}

TEST(SerializeNode, Elements) {
  Tree t;
  struct Case {
    const DocNode* node;
    std::string_view html;
  };
  // In an attribute value, quotes and a carriage return become numeric references, while a line
  // feed stays as it is. A no-break space and the invalid byte \xff pass through unchanged. Raw
  // text covers only the direct text children: in noscript the first "<" is bare, but the one
  // inside i is escaped. A pre, listing or textarea whose first child is text starting with a
  // newline gets one more, since an HTML parser drops the first. With a b element in front, pre
  // gets none.
  const Case kCases[] = {
      {t.elem("p"), "<p></p>"},
      {t.elem("br"), "<br/>"},
      {t.elem("img", {}, {{"", "src", "a.png"}, {"", "alt", ""}}), R"(<img src="a.png" alt=""/>)"},
      {t.svg("circle"), "<circle></circle>"},
      {t.svg("source"), "<source/>"},
      {t.elem("div", {t.text("a"), t.elem("b", {t.text("c")}), t.comment("d")}), "<div>a<b>c</b><!--d--></div>"},
      {t.elem("a", {}, {{"", "x", "1"}, {"", "x", "2"}, {"", "y", ""}}), R"(<a x="1" x="2" y=""></a>)"},
      {t.elem("a", {}, {{"", "t", "'\"&<>\r\n"}}), R"(<a t="&#39;&#34;&amp;&lt;&gt;&#13;
"></a>)"},
      {t.elem("p", {t.text("'\"&<>\r\xC2\xA0\xff")}), "<p>&#39;&#34;&amp;&lt;&gt;&#13;\xC2\xA0\xff</p>"},
      {t.elem("script", {t.text("a<b && c")}), "<script>a<b && c</script>"},
      {t.svg("style", {t.text("a > b & c")}), "<style>a > b & c</style>"},
      {t.elem("noscript", {t.text("<"), t.elem("i", {t.text("<")})}), "<noscript><<i>&lt;</i></noscript>"},
      {t.elem("title", {t.text("a<b&")}), "<title>a&lt;b&amp;</title>"},
      {t.elem("textarea", {t.text("a<b")}), "<textarea>a&lt;b</textarea>"},
      {t.elem("pre", {t.text("\nx")}), "<pre>\n\nx</pre>"},
      {t.elem("listing", {t.text("\n")}), "<listing>\n\n</listing>"},
      {t.elem("textarea", {t.text("\nx")}), "<textarea>\n\nx</textarea>"},
      {t.elem("pre", {t.text("x\n")}), "<pre>x\n</pre>"},
      {t.elem("pre", {t.elem("b"), t.text("\n")}), "<pre><b></b>\n</pre>"},
      {t.elem("div", {t.text("\nx")}), "<div>\nx</div>"},
      {t.svg("use", {}, {{"xlink", "href", "#a"}}), R"(<use xlink:href="#a"></use>)"},
      {t.comment(""), "<!---->"},
      {t.comment("a & <b>"), "<!--a & <b>-->"},
      {t.text("a & b"), "a &amp; b"},
      {t.elem("template", {t.elem("p", {t.text("x")})}), "<template><p>x</p></template>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(write(c.node), c.html);
}

// After plaintext no end tag can be read back, so the output stops once its children are written.
// Neither its own end tag nor those of its ancestors follow, and later siblings are left out.
// Children of plaintext are still written in full, so a b inside it does get its end tag.
TEST(SerializeNode, PlaintextEndsTheOutput) {
  Tree t;
  struct Case {
    const DocNode* node;
    std::string_view html;
  };
  const Case kCases[] = {
      {t.elem("body", {t.elem("p", {t.text("a")}), t.elem("plaintext", {t.text("x<y&")})}),
       "<body><p>a</p><plaintext>x<y&"},
      {t.elem("div", {t.elem("plaintext"), t.elem("p")}), "<div><plaintext>"},
      // Nothing after the stop is looked at, so a later void element with
      // children does not fail.
      {t.elem("div", {t.elem("plaintext", {t.text("x")}), t.svg("input", {t.text("y")})}), "<div><plaintext>x"},
      {t.elem("div", {t.elem("plaintext", {t.elem("b", {t.text("<")})})}), "<div><plaintext><b>&lt;</b>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(write(c.node), c.html);
}

TEST(SerializeNode, VoidElementWithChildrenFails) {
  Tree t;
  struct Case {
    const DocNode* node;
    std::string_view html;
  };
  // These two nodes are shared between rows. Building the third row puts svg under a div before
  // anything is written, which doesn't matter to the earlier rows because writing starts at the
  // given node and never looks at its parent.
  DocNode* input = t.svg("input", {t.text("x")});
  DocNode* svg = t.svg("svg", {t.svg("g"), input});
  // The message names the first offending element in document order: link is met inside the p
  // before meta is reached. A void element inside plaintext still fails, since it comes before the
  // point where output stops.
  const Case kCases[] = {
      {input, "error: html: void element <input> has child nodes"},
      {svg, "error: html: void element <input> has child nodes"},
      {t.elem("div", {t.elem("p", {t.text("a")}), svg}), "error: html: void element <input> has child nodes"},
      {t.elem("div", {t.elem("p", {t.svg("link", {t.svg("b")})}), t.svg("meta", {t.text("x")})}),
       "error: html: void element <link> has child nodes"},
      {t.elem("plaintext", {t.svg("br", {t.text("x")})}), "error: html: void element <br> has child nodes"},
  };
  for (const Case& c : kCases) EXPECT_EQ(write(c.node), c.html);
}

TEST(SerializeNode, AppendKeepsEarlierTextOnFailure) {
  Tree t;
  std::string out = "before|";
  EXPECT_TRUE(appendOuterHtml(*t.elem("p"), out).has_value());
  EXPECT_EQ(out, "before|<p></p>");
  // The div and its i come before the failing hr, so any partial output left behind would show up
  // after the earlier text.
  base::Result<void> r = appendOuterHtml(*t.elem("div", {t.elem("i"), t.svg("hr", {t.text("x")})}), out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(out, "before|<p></p>");
}

TEST(SerializeNode, OnlyTheGivenNodeIsWritten) {
  Tree t;
  DocNode* b = t.elem("b", {t.text("x")});
  // Built only to give b a parent and a sibling on each side; the returned div isn't needed.
  t.elem("div", {t.text("before"), b, t.text("after")});
  EXPECT_EQ(write(b), "<b>x</b>");
  EXPECT_EQ(write(b->firstChild()), "x");
}

TEST(SerializeNode, DeepTreeDoesNotExhaustTheStack) {
  constexpr int kDepth = 300000;
  Tree t;
  DocNode* root = t.elem("div");
  DocNode* cur = root;
  for (int i = 0; i < kDepth; ++i) {
    DocNode* child = t.elem("div");
    // Grows the tree downwards one level at a time, as nested elem calls can't express this depth.
    t.nest(cur, child);
    cur = child;
  }
  base::Result<std::string> r = serializeNode(*root);
  ASSERT_TRUE(r.has_value());
  // Each level contributes "<div></div>", 11 bytes, and there are kDepth + 1 levels with the root:
  // 300001 * 11 = 3300011.
  EXPECT_EQ(r.value().size(), static_cast<size_t>(kDepth + 1) * 11);
  EXPECT_EQ(r.value().substr(0, 10), "<div><div>");
}

// The "body" element of a parsed document.
const DocNode* bodyOf(const Document& doc) {
  // The html element is the last child of the document only when no comment follows it, so inputs
  // for this helper mustn't end with a comment after the html end tag.
  const DocNode* html = doc.root->lastChild();
  for (const DocNode* n = html->firstChild(); n != nullptr; n = n->nextSibling()) {
    if (n->isElement("body")) return n;
  }
  // A frameset document, for one, has no body.
  return nullptr;
}

TEST(SerializeNode, ParsedDocuments) {
  struct Case {
    std::string_view document;
    std::string_view body;  // the outer HTML of "body", or "error: ..."
  };
  // A newline right after pre is dropped by the parser, and a kept one is doubled by the writer:
  // "\n\nx" comes back as "\n\nx", but "\nx" comes back as "x". A literal "\r\n" turns into "\n"
  // in the input, whereas &#13; survives as a carriage return and is written as a reference again.
  static const Case kCases[] = {
      {"", "<body></body>"},
      {"<p>a&amp;b &lt;&#39;&quot;&gt;", "<body><p>a&amp;b &lt;&#39;&#34;&gt;</p></body>"},
      {"<p>a&nbsp;b&#13;c\r\nd</p>",
       "<body><p>a\xC2\xA0"
       "b&#13;c\nd</p></body>"},
      {"<br><img src=x alt><input>", R"(<body><br/><img src="x" alt=""/><input/></body>)"},
      {"<p title=\"a'b\" TITLE=c>", R"(<body><p title="a&#39;b" title="c"></p></body>)"},
      {"<pre>\n\nx</pre><pre>\nx</pre><pre>x</pre>", "<body><pre>\n\nx</pre><pre>x</pre><pre>x</pre></body>"},
      {"<textarea>\n\nx&lt;</textarea>", "<body><textarea>\n\nx&lt;</textarea></body>"},
      {"<listing>\n\n</listing>", "<body><listing>\n\n</listing></body>"},
      {"<body><script>if (a<b) x='&amp;'</script>", "<body><script>if (a<b) x='&amp;'</script></body>"},
      {"<svg><style>a>b & <g>c&amp;</g></style></svg>",
       "<body><svg><style>a>b & <g>c&amp;</g></style></svg></body>"},
      {"<body><title>a<b></title>", "<body><title>a&lt;b&gt;</title></body>"},
      {"<p>a</>b", "<body><p>a<!---->b</p></body>"},
      {"<body><!-- a &amp; <b> -->x", "<body><!-- a & <b> -->x</body>"},
      {"<svg><circle/><use xlink:href='#a'/></svg>",
       R"(<body><svg><circle></circle><use xlink:href="#a"></use></svg></body>)"},
      {"<svg><input>x</input></svg>", "error: html: void element <input> has child nodes"},
      {"<math><link><mi>x</math>", "error: html: void element <link> has child nodes"},
      {"<p>a<plaintext>b</plaintext><i>", "<body><p>a</p><plaintext>b</plaintext><i>"},
      {"<body><template><p>x</p></template>", "<body><template><p>x</p></template></body>"},
      {"\xEF\xBB\xBF<p>\xff", "<body>\xEF\xBB\xBF<p>\xff</p></body>"},
  };
  for (const Case& c : kCases) {
    auto doc = parseDocument(c.document);
    // Parsing has to succeed for the error rows too; only the writing step fails there.
    ASSERT_TRUE(doc.has_value());
    const DocNode* body = bodyOf(*doc.value());
    ASSERT_NE(body, nullptr) << c.document;
    EXPECT_EQ(write(body), c.body) << c.document;
  }
}

}  // namespace
}  // namespace document
