/*
 * Checks the outer HTML output in two layers. Trees built by hand or parsed from markup are
 * written whole and compared with literal strings, which fixes what the output must be. The
 * stepwise writer is then compared with that whole output on random, hand-built and optional real
 * pages, which shows only that the two ways agree. Failures are turned into text as well, so both
 * layers compare errors in the same way as markup. The random generators have fixed seeds, so a
 * failure comes back on the next run.
 */
#include "document/serialize.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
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
  // Child nodes are arguments, so they exist before their parent and a tree is built from the
  // leaves up in one expression. The nodes live in the arena of this Tree, which must outlive
  // their use.
  DocNode* elem(std::string_view name, std::initializer_list<DocNode*> children = {},
                std::initializer_list<Attr> attrs = {}, Ns ns = Ns::Html) {
    std::vector<NodeAttr> a;
    for (const Attr& x : attrs) {
      // An empty prefix means no namespace; any other text gives xlink, whatever it says.
      a.push_back(NodeAttr::make(x.ns.empty() ? AttrNs::None : AttrNs::Xlink, x.key, x.value, arena_));
    }
    return adopt(builder_.createElement(name, ns, a), children);
  }
  DocNode* svg(std::string_view name, std::initializer_list<DocNode*> children = {},
               std::initializer_list<Attr> attrs = {}) {
    return elem(name, children, attrs, Ns::Svg);
  }
  DocNode* text(std::string_view data) { return builder_.createNode(NodeKind::Text, data); }
  DocNode* comment(std::string_view data) { return builder_.createNode(NodeKind::Comment, data); }
  // Makes `child` the only child of `parent`.
  void nest(DocNode* parent, DocNode* child) { builder_.append(parent, child); }

 private:
  // Appends in the order of the list and returns the parent, which is what lets elem() calls nest.
  DocNode* adopt(DocNode* n, std::initializer_list<DocNode*> children) {
    for (DocNode* c : children) builder_.append(n, c);
    return n;
  }

  // Must stay above builder_: members are initialized in declaration order, and builder_ is
  // constructed from the arena.
  Arena arena_;
  DocBuilder builder_{arena_};
};

// Folds both outcomes into one string, so a table can expect a failure as "error: " plus its
// message next to ordinary HTML.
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
  // A text that opens pre, listing or textarea with a line feed is written with one more, because
  // an HTML parser drops the first line feed after these start tags: "\nx" becomes "\n\nx". After
  // a <b></b> child the line feed stays single. The void form goes by name even under SVG, so
  // source gives "<source/>" while circle gets an end tag.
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

// An HTML parser never leaves plaintext once it is open, so the output stops after its content,
// without end tags for it or its ancestors. Elements inside it are still closed, and their text is
// escaped as usual: the last case ends in "<b>&lt;</b>", while "x<y&" directly inside plaintext
// stays raw.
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

// The first offending element in document order is the one reported: with link before meta in the
// same tree, the message names link. A void element inside plaintext fails too, since the output
// has not stopped yet at that point.
TEST(SerializeNode, VoidElementWithChildrenFails) {
  Tree t;
  struct Case {
    const DocNode* node;
    std::string_view html;
  };
  // When the loop runs, this node already sits in svg, and svg in the div of the third case. The
  // same subtree is therefore written from three starting points, each giving the same message.
  DocNode* input = t.svg("input", {t.text("x")});
  DocNode* svg = t.svg("svg", {t.svg("g"), input});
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

// Output is added behind what the string already holds. In the failing call the div and the i come
// before the bad hr, yet no byte of them may remain in the string.
TEST(SerializeNode, AppendKeepsEarlierTextOnFailure) {
  Tree t;
  std::string out = "before|";
  EXPECT_TRUE(appendOuterHtml(*t.elem("p"), out).has_value());
  EXPECT_EQ(out, "before|<p></p>");
  base::Result<void> r = appendOuterHtml(*t.elem("div", {t.elem("i"), t.svg("hr", {t.text("x")})}), out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(out, "before|<p></p>");
}

TEST(SerializeNode, OnlyTheGivenNodeIsWritten) {
  Tree t;
  DocNode* b = t.elem("b", {t.text("x")});
  // Built only to give b a parent and siblings; neither may show up when b or its text is written
  // alone.
  t.elem("div", {t.text("before"), b, t.text("after")});
  EXPECT_EQ(write(b), "<b>x</b>");
  EXPECT_EQ(write(b->firstChild()), "x");
}

// A writer that called itself once per level would need 300000 nested calls here, so the traversal
// has to follow the node links instead.
TEST(SerializeNode, DeepTreeDoesNotExhaustTheStack) {
  constexpr int kDepth = 300000;
  Tree t;
  DocNode* root = t.elem("div");
  DocNode* cur = root;
  // Nests one level per pass from the outside in, as a nested elem() expression of this depth
  // could not be written.
  for (int i = 0; i < kDepth; ++i) {
    DocNode* child = t.elem("div");
    t.nest(cur, child);
    cur = child;
  }
  base::Result<std::string> r = serializeNode(*root);
  ASSERT_TRUE(r.has_value());
  // The root and its 300000 descendants make 300001 elements of 11 bytes each, "<div></div>", so
  // 3300011 bytes.
  EXPECT_EQ(r.value().size(), static_cast<size_t>(kDepth + 1) * 11);
  EXPECT_EQ(r.value().substr(0, 10), "<div><div>");
}

// The "body" element of a parsed document.
const DocNode* bodyOf(const Document& doc) {
  // Takes the last child of the document as html, which holds only while no comment follows the
  // html end tag, because such a comment would come last. A frameset document has no body, and the
  // result is then null.
  const DocNode* html = doc.root->lastChild();
  for (const DocNode* n = html->firstChild(); n != nullptr; n = n->nextSibling()) {
    if (n->isElement("body")) return n;
  }
  return nullptr;
}

TEST(SerializeNode, ParsedDocuments) {
  struct Case {
    std::string_view document;
    std::string_view body;  // the outer HTML of "body", or "error: ..."
  };
  // The output is equal in meaning, not a copy of the input: "&quot;" comes back as "&#34;".
  // "<pre>\nx" loses its line feed in parsing and is written without one, while "<pre>\n\nx" keeps
  // one in the tree and gets the second back. The literal with "\xA0" is split before "b", since b
  // is a hex digit and would be taken into the escape.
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
    ASSERT_TRUE(doc.has_value());
    const DocNode* body = bodyOf(*doc.value());
    ASSERT_NE(body, nullptr) << c.document;
    EXPECT_EQ(write(body), c.body) << c.document;
  }
}

// Writes `node` with OuterHtmlWriter in steps of random sizes, now with one
// writer, now with a new writer made from the last position each time:
// "error: " and the message on a failure, as write() gives it.
std::string writeInSteps(const DocNode& node, bool checkFirst, std::mt19937& rng) {
  static constexpr size_t kSizes[] = {0, 1, 2, 5, 17, 100, 4096, 70000};
  // Drawn once per run, so a run either keeps its writer throughout or replaces it after each
  // unfinished step.
  const bool resume = rng() % 2 == 0;
  OuterHtmlWriter writer(node, checkFirst);
  std::string out;
  for (int calls = 0;; ++calls) {
    // A request for 0 bytes may add nothing, so growth of the output cannot serve as proof of
    // progress. The cap turns a writer that never finishes into a mismatch instead of a hang.
    if (calls > 10000000) return "error: no end";
    const size_t before = out.size();
    const size_t atLeast = kSizes[rng() % std::size(kSizes)];
    base::Result<bool> r = writer.write(out, atLeast);
    if (!r) {
      // Checking first fails before the first byte.
      if (checkFirst && !out.empty()) return "error: bytes before the failure";
      return "error: " + r.error().message;
    }
    // Has to come before the length check, because the last step may have fewer bytes left than
    // were asked for.
    if (r.value()) break;
    // A step that does not end the node writes what it was asked for,
    // unless it only looked ahead.
    if (out.size() - before < atLeast && !checkFirst) return "error: short step";
    // Only the node and the position reach the new writer; checkFirst is not passed again, so the
    // rest of the run must follow from those two.
    if (resume) writer = OuterHtmlWriter(node, writer.position());
  }
  return out;
}

// Checks the writer in steps against appendOuterHtml for `node`.
void checkSteps(const DocNode& node, std::mt19937& rng, const std::string& what) {
  // For a node that cannot be written this is the error text, so the steps must then fail with the
  // same message.
  const std::string whole = write(&node);
  for (bool checkFirst : {false, true}) {
    ASSERT_EQ(writeInSteps(node, checkFirst, rng), whole) << what << (checkFirst ? " (checking first)" : "");
  }
}

// Random markup from pieces that exercise the writer: raw text, plaintext,
// void elements (with children under SVG), the extra line feed of pre,
// escapes in text and attribute values, comments and long texts.
std::string randomMarkup(std::mt19937& rng) {
  static const char* const kBits[] = {
      "<div>",
      "</div>",
      "<p class=\"a&b\" title='x\"y'>",
      "</p>",
      "text & <more>",
      "\r\n",
      "<br>",
      "<img src=\"a'b\">",
      "<script>a<b && '&'</script>",
      "<style>x>y</style>",
      "<pre>\nline</pre>",
      "<textarea>\n\nx</textarea>",
      "<!-- comment & -->",
      "<svg>",
      "</svg>",
      "<svg><input>kid</input></svg>",
      "<svg><g>x</g></svg>",
      "<math><mi>y</mi></math>",
      "<plaintext>",
      "<table><tr><td>c",
      "</table>",
      "<b><i>x</b></i>",
      "\xff\xc2\xa0",
      "<template><p>t</p></template>",
      "<noscript><i>n</i></noscript>",
      "<a href=x>&amp;&lt;",
  };
  std::string markup;
  // Gives 0 to 39 pieces; with none, the parser still makes html, head and body, so there are
  // nodes to test.
  const int n = static_cast<int>(rng() % 40);
  for (int i = 0; i < n; ++i) {
    if (rng() % 30 == 0) {
      // One character repeated 70000 to 70999 times, so the text alone can outgrow the largest
      // step. Where "&" is escaped to five bytes, 70000 of them make 350000 bytes, and a step has
      // to end inside the text.
      markup += std::string(70000 + rng() % 1000, "ab&<"[rng() % 4]);
    } else if (rng() % 40 == 0) {
      markup += "<p data-x=\"" + std::string(70000, '"') + "\">";
    } else {
      markup += kBits[rng() % std::size(kBits)];
    }
  }
  return markup;
}

// Every node under `root` in document order.
std::vector<const DocNode*> allNodes(const DocNode& root) {
  std::vector<const DocNode*> out;
  for (const DocNode* n = &root; n != nullptr; n = nextInTree(n, &root)) out.push_back(n);
  return out;
}

TEST(OuterHtmlWriter, StepsOfAnySizeWriteWhatAppendWrites) {
  std::mt19937 rng(20260101);
  for (int round = 0; round < 300; ++round) {
    const std::string markup = randomMarkup(rng);
    auto doc = parseDocument(markup);
    ASSERT_TRUE(doc.has_value());
    // Starts the writer at every node, so texts, comments and the document node serve as roots as
    // well as elements.
    for (const DocNode* node : allNodes(*doc.value()->root)) {
      // Only the first 300 bytes go into the message, since a single piece can be over 70000 long.
      checkSteps(*node, rng, markup.substr(0, 300));
      // A fatal assertion leaves only checkSteps, so the test has to stop itself.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(OuterHtmlWriter, HandBuiltTrees) {
  Tree t;
  std::mt19937 rng(7);
  // A value written over several runs, with another attribute after it.
  const std::string longValue(70000, '&');
  // In the first tree the input with a child comes after plaintext, so checking first must stop
  // there too and report no error. In the second tree the same kind of input is reached, and both
  // modes must fail. The last entry starts at the text inside a script, not at the script.
  const DocNode* const kNodes[] = {
      t.elem("div", {t.elem("plaintext", {t.text("x")}), t.svg("input", {t.text("y")})}),
      t.elem("div", {t.elem("p", {t.text("a")}), t.svg("svg", {t.svg("g"), t.svg("input", {t.text("x")})})}),
      t.elem("plaintext", {t.svg("br", {t.text("x")})}),
      t.elem("div", {t.elem("plaintext"), t.elem("p")}),
      t.elem("a", {}, {{"xlink", "href", std::string_view("'\"&<>\r\n")}, {"", "y", ""}}),
      t.elem("p", {t.text("x")}, {{"", "a", longValue}, {"", "b", "c"}}),
      t.elem("script", {t.text("a<b")})->firstChild(),
  };
  for (const DocNode* node : kNodes) checkSteps(*node, rng, write(node));
}

// Real pages, when SIVO_CORPUS names a folder of them: the document, its
// html element and a sample of the other nodes.
TEST(OuterHtmlWriter, CorpusPages) {
  const char* dir = std::getenv("SIVO_CORPUS");
  // The null test comes first because the next one reads the string. Without a usable folder the
  // test is skipped, not failed.
  if (dir == nullptr || *dir == '\0' || !std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "SIVO_CORPUS does not name a folder of pages";
  }
  std::mt19937 rng(99);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode keeps line ends and other bytes as they are on every platform.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    auto doc = parseDocument(page);
    ASSERT_TRUE(doc.has_value());
    const std::vector<const DocNode*> nodes = allNodes(*doc.value()->root);
    // Visits indexes 0, 1, 2 and 3, then every 211th node: 214, 425 and so on. This bounds the
    // work on large pages, as each visit writes a whole subtree several times.
    for (size_t i = 0; i < nodes.size(); i += i < 3 ? 1 : 211) {
      checkSteps(*nodes[i], rng, entry.path().filename().string());
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace document
