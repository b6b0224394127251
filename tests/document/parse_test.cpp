#include "document/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/tree_dump.hpp"

namespace document {
namespace {

using namespace std::string_view_literals;
using testing_support::parseAndDump;

using testing_support::DumpCase;

// Whole documents through tokenizer and tree builder, for the rules that the
// html5lib suite does not exercise.
const DumpCase kCases[] = {
    {"empty text", "", R"(| <html>
|   <head>
|   <body>
)"},
    {"end tag without name is an empty comment", "<p>a</>b", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|       <!--  -->
|       "b"
)"},
    {"NUL stays in tag and attribute names and values", "<a\0b c\0d=\"e\0f\">x"sv,
     "| <html>\n"
     "|   <head>\n"
     "|   <body>\n"
     "|     <a\0b>\n"
     "|       c\0d=\"e\0f\"\n"
     "|       \"x\"\n"sv},
    {"attribute starting with = is dropped", "<p a=1 =b c=2>", R"(| <html>
|   <head>
|   <body>
|     <p>
|       a="1"
|       c="2"
)"},
    {"a later body tag adds attributes to a body without any", "<p>x<body a=1 b><html c>", R"(| <html>
|   c=""
|   <head>
|   <body>
|     a="1"
|     b=""
|     <p>
|       "x"
)"},
    {"repeated attributes are kept", "<p a=1 b a=2>", R"(| <html>
|   <head>
|   <body>
|     <p>
|       a="1"
|       a="2"
|       b=""
)"},
    {"references decoded in comments", "<!--&amp;&lt;--><?x &amp;><!a&gt;>", R"(| <!-- &< -->
| <!-- ?x & -->
| <!-- a> -->
| <html>
|   <head>
|   <body>
)"},
    {"references decoded in CDATA", "<svg><![CDATA[a&amp;b]]></svg>", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       "a&b"
)"},
    {"short comments are empty", "<!--!>a<!-->b<!--->c", R"(| <!--  -->
| <html>
|   <head>
|   <body>
|     "a"
|     <!--  -->
|     "b"
|     <!--  -->
|     "c"
)"},
    {"references decoded in doctype", "<!DOCTYPE html PUBLIC \"a&amp;b\" 'c&lt;'>", R"(| <!DOCTYPE html "a&b" "c<">
| <html>
|   <head>
|   <body>
)"},
};

TEST(ParseTest, Documents) { testing_support::expectDumps(kCases); }

// Attributes keep their source order, repeated names included.
TEST(ParseTest, AttributeOrder) {
  auto doc = parseDocument("<p z=1 a=2 z=3>");
  ASSERT_TRUE(doc.has_value());
  const DocNode* p = doc.value()->root->lastChild()->lastChild()->firstChild();
  ASSERT_TRUE(p && p->isElement("p"));
  ASSERT_EQ(p->attributes().size(), 3u);
  EXPECT_EQ(p->attributes()[0].key(), "z");
  EXPECT_EQ(p->attributes()[0].value(), "1");
  EXPECT_EQ(p->attributes()[1].key(), "a");
  EXPECT_EQ(p->attributes()[2].value(), "3");
}

// An element with thousands of attributes keeps every one, whatever the
// size of its attribute array.
TEST(ParseTest, ManyAttributes) {
  for (int n : {6000, 8192, 10001}) {
    std::string html = "<div";
    for (int i = 0; i < n; ++i) html += " a" + std::to_string(i) + "=v";
    html += ">x<p>";
    auto doc = parseDocument(html);
    ASSERT_TRUE(doc.has_value()) << n;
    const DocNode* div = doc.value()->root->lastChild()->lastChild()->firstChild();
    ASSERT_TRUE(div && div->isElement("div")) << n;
    ASSERT_EQ(div->attributes().size(), static_cast<size_t>(n));
    EXPECT_EQ(div->attributes()[n - 1].key(), "a" + std::to_string(n - 1));
    ASSERT_NE(div->lastChild(), nullptr);
    EXPECT_TRUE(div->lastChild()->isElement("p")) << n;
  }
}

// Deep and wide inputs build without recursion; links stay consistent.
TEST(ParseTest, DeepNesting) {
  const struct {
    const char* unit;
    int expectedDepth;  // elements on the chain below body per unit
  } kShapes[] = {{"<div>", 1}, {"<b>", 1}, {"<table><tr><td>", 4}, {"<svg>", 1}};
  constexpr int kUnits = 100000;
  for (const auto& s : kShapes) {
    std::string html;
    for (int i = 0; i < kUnits; ++i) html += s.unit;
    html += "x";
    auto doc = parseDocument(html);
    ASSERT_TRUE(doc.has_value()) << s.unit;
    const DocNode* n = doc.value()->root;
    int depth = 0;
    while (n->lastChild()) {
      ASSERT_EQ(n->lastChild()->parent(), n);
      n = n->lastChild();
      ++depth;
    }
    EXPECT_EQ(n->data(), "x") << s.unit;
    // document > html > body > chain > text
    EXPECT_EQ(depth, 3 + kUnits * s.expectedDepth) << s.unit;
  }
}

// Every element carries the id of its name as stored, in any namespace, and
// its namespace; the other kinds carry neither. The document mixes the ways
// an element is made: tokens, implied elements, clones of formatting
// elements, renamed tags and SVG names with their mixed case.
TEST(ParseTest, ElementsCarryTheirTagIdAndNamespace) {
  auto doc = parseDocument(
      "<!DOCTYPE html><title>t</title><DIV id=a><b><p>x</b>y</p><image><my-el>z</my-el>"
      "<svg viewbox='0 0 1 1'><foreignObject><p>in</p></foreignObject><input>w</input><title>s</title>"
      "<clippath/></svg><math><mi>m</mi><annotation-xml/></math><table><td>c</table><!--c-->");
  ASSERT_TRUE(doc.has_value());
  struct Seen {
    std::string_view name;
    Ns ns;
    TagId tag;
  };
  const Seen kExpected[] = {
      {"div", Ns::Html, TagId::Div},     {"p", Ns::Html, TagId::P},
      {"img", Ns::Html, TagId::Img},     {"my-el", Ns::Html, TagId::Unknown},
      {"svg", Ns::Svg, TagId::Svg},      {"foreignObject", Ns::Svg, TagId::Unknown},
      {"input", Ns::Svg, TagId::Input},  {"clipPath", Ns::Svg, TagId::Unknown},
      {"mi", Ns::Math, TagId::Mi},       {"annotation-xml", Ns::Math, TagId::AnnotationXml},
      {"tbody", Ns::Html, TagId::Tbody},
  };
  size_t found = 0;
  int elements = 0;
  const DocNode* root = doc.value()->root;
  for (const DocNode* n = root; n != nullptr;) {
    if (n->isElement()) {
      ++elements;
      EXPECT_EQ(n->tag(), tagIdOf(n->data())) << n->data();
      for (const Seen& e : kExpected) {
        if (n->data() != e.name) continue;
        ++found;
        EXPECT_EQ(n->ns(), e.ns) << e.name;
        EXPECT_EQ(n->tag(), e.tag) << e.name;
      }
    } else {
      EXPECT_EQ(n->tag(), TagId::Unknown) << n->data();
      EXPECT_EQ(n->ns(), Ns::Html) << n->data();
    }
    n = nextInTree(n, root);
  }
  EXPECT_GE(found, std::size(kExpected));
  EXPECT_GT(elements, 20);
}

}  // namespace
}  // namespace document
