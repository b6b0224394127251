#include "document/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/tree_dump.hpp"

namespace document {
namespace {

using namespace std::string_view_literals;
using testsupport::parseAndDump;

struct Case {
  const char* name;
  std::string_view html;
  std::string_view dump;
};

// Whole documents through tokenizer and tree builder, for the rules that the
// html5lib suite does not exercise.
const Case kCases[] = {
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
    {"NUL stays in tag and attribute names and values", "<a\0b c\0d=\"e\0f\">x"sv, "| <html>\n"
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
    {"references decoded in doctype", "<!DOCTYPE html PUBLIC \"a&amp;b\" 'c&lt;'>", R"(| <!DOCTYPE html "a&b" "c<">
| <html>
|   <head>
|   <body>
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
    {"leading byte-order mark is body text", "\xEF\xBB\xBF<!DOCTYPE html><head><title>t</title></head><p>x",
     "| <html>\n"
     "|   <head>\n"
     "|   <body>\n"
     "|     \"\xEF\xBB\xBF\"\n"
     "|     <title>\n"
     "|       \"t\"\n"
     "|     <p>\n"
     "|       \"x\"\n"},
    {"lower-case doctype: table closes p", "<!DOCTYPE html><p>a<table></table>", R"(| <!DOCTYPE html>
| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|     <table>
)"},
    {"capitalised doctype name is quirks: table inside p", "<!DOCTYPE HTML><p>a<table></table>", R"(| <!DOCTYPE html>
| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|       <table>
)"},
    {"no doctype is quirks", "<p>a<table></table>", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|       <table>
)"},
    {"whitespace after system id is quirks", "<!DOCTYPE html SYSTEM \"about:legacy-compat\" ><p><table>", R"(| <!DOCTYPE html "" "about:legacy-compat">
| <html>
|   <head>
|   <body>
|     <p>
|       <table>
)"},
    {"system id without trailing space is no quirks", "<!DOCTYPE html SYSTEM \"about:legacy-compat\"><p><table>", R"(| <!DOCTYPE html "" "about:legacy-compat">
| <html>
|   <head>
|   <body>
|     <p>
|     <table>
)"},
    {"public id alone is no quirks", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"><p><table>", R"(| <!DOCTYPE html "-//W3C//DTD XHTML 1.0 Strict//EN" "">
| <html>
|   <head>
|   <body>
|     <p>
|     <table>
)"},
    {"quirks public id", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p><table>", R"(| <!DOCTYPE html "-//W3C//DTD HTML 4.01 Transitional//EN" "">
| <html>
|   <head>
|   <body>
|     <p>
|       <table>
)"},
    {"doctype with garbage is quirks", "<!DOCTYPE html foo><p><table>", R"(| <!DOCTYPE html>
| <html>
|   <head>
|   <body>
|     <p>
|       <table>
)"},
    {"pre drops leading CR then LF", "<pre>&#13;\nx</pre><pre>\n\ny</pre>", R"(| <html>
|   <head>
|   <body>
|     <pre>
|       "x"
|     <pre>
|       "
y"
)"},
    {"textarea drops leading CR then LF", "<textarea>&#13;\nx</textarea><listing>\ny</listing>", R"(| <html>
|   <head>
|   <body>
|     <textarea>
|       "x"
|     <listing>
|       "y"
)"},
    {"pre keeps newline after a child", "<pre><b></b>\nx</pre>", R"(| <html>
|   <head>
|   <body>
|     <pre>
|       <b>
|       "
x"
)"},
    {"template in SVG desc ends tree construction", "<svg><desc><template><p>x</p></template></desc></svg><p>after", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       <svg desc>
)"},
    {"template in MathML ends tree construction", "<p>a<math><mi>b<template>c", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|       <math math>
|         <math mi>
|           "b"
)"},
    {"template children are ordinary children", "<template><p>x</p></template>", R"(| <html>
|   <head>
|     <template>
|       <p>
|         "x"
|   <body>
)"},
    {"SVG input takes children", "<svg><input>text<b2>y</b2></input></svg>z", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       <svg input>
|         "text"
|         <svg b2>
|           "y"
|     "z"
)"},
    {"SVG style content is parsed markup", "<svg><style>a&amp;<g/></style></svg>", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       <svg style>
|         "a&"
|         <svg g>
)"},
    {"fedropshadow keeps lower case; foreignObject and viewBox adjusted", "<svg viewbox=1><feDropShadow/><foreignobject/></svg>", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       viewBox="1"
|       <svg fedropshadow>
|       <svg foreignObject>
)"},
    {"xlink:href split on SVG only", "<svg><a xlink:href=u xmlns=v></a></svg><a xlink:href=w></a>", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       <svg a>
|         xlink href="u"
|         xmlns="v"
|     <a>
|       xlink:href="w"
)"},
    {"MathML definitionurl", "<math definitionurl=x><mi definitionURL=y>", R"(| <html>
|   <head>
|   <body>
|     <math math>
|       definitionURL="x"
|       <math mi>
|         definitionURL="y"
)"},
    {"hr in select makes no element", "<select><option>a<hr>b</select>", R"(| <html>
|   <head>
|   <body>
|     <select>
|       <option>
|         "ab"
)"},
    {"style in select is ordinary text", "<select><style>x<option>y</style></select>", R"(| <html>
|   <head>
|   <body>
|     <select>
|       "x"
|       <option>
|         "y"
)"},
    {"noscript in select stays raw text", "<select><noscript><option>x</noscript></select>", R"(| <html>
|   <head>
|   <body>
|     <select>
|       "<option>x"
)"},
    {"tr after select in cell starts a new row", "<table><tr><td><select><option>a<tr><td>b</table>", R"(| <html>
|   <head>
|   <body>
|     <table>
|       <tbody>
|         <tr>
|           <td>
|             <select>
|               <option>
|                 "a"
|         <tr>
|           <td>
|             "b"
)"},
    {"th in caption starts a header cell", "<table><caption>c<th>h</table>", R"(| <html>
|   <head>
|   <body>
|     <table>
|       <caption>
|         "c"
|       <tbody>
|         <tr>
|           <th>
|             "h"
)"},
    {"whitespace between head and body, text after body", "<html><head></head> <body></body>x</html><!--c-->", R"(| <html>
|   <head>
|   " "
|   <body>
|     "x"
| <!-- c -->
)"},
    {"search opens inside p", "<p>a<search>b</search>c", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|       <search>
|         "b"
|       "c"
)"},
    {"stray table text lands whole before the table", "<table>a b<tr> <td>c</table>", R"(| <html>
|   <head>
|   <body>
|     "a b"
|     <table>
|       <tbody>
|         <tr>
|           " "
|           <td>
|             "c"
)"},
    {"noscript is raw text in head and body", "<head><noscript><p>a</noscript></head><noscript><b>c</noscript>", R"(| <html>
|   <head>
|     <noscript>
|       "<p>a"
|   <body>
|     <noscript>
|       "<b>c"
)"},
    {"html and body tags add missing attributes once", "<html a=1><body b=2><html a=3 c=4 c=5><body b=6 d=7 d=8>", R"(| <html>
|   a="1"
|   c="4"
|   <head>
|   <body>
|     b="2"
|     d="7"
)"},
    {"first of repeated type attributes decides input in table", "<table><input type=hidden type=text><input type=text type=hidden></table>", R"(| <html>
|   <head>
|   <body>
|     <input>
|       type="text"
|       type="hidden"
|     <table>
|       <input>
|         type="hidden"
|         type="text"
)"},
    {"first of repeated encoding attributes decides integration point", "<math><annotation-xml encoding=text/html encoding=x><p>a</p></annotation-xml><annotation-xml encoding=x encoding=text/html><p>b", R"(| <html>
|   <head>
|   <body>
|     <math math>
|       <math annotation-xml>
|         encoding="text/html"
|         encoding="x"
|         <p>
|           "a"
|       <math annotation-xml>
|         encoding="x"
|         encoding="text/html"
|     <p>
|       "b"
)"},
    {"NUL dropped in body text, replaced in SVG text", "<p>a\0b<svg>c\0d"sv, "| <html>\n"
     "|   <head>\n"
     "|   <body>\n"
     "|     <p>\n"
     "|       \"ab\"\n"
     "|       <svg svg>\n"
     "|         \"c\xEF\xBF\xBD" "d\"\n"sv},
    {"text split by ignored tags merges", "<p>a</x>b</y>c", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "abc"
)"},
    {"raw text after a tag ignored in frameset stays raw", "<frameset><style><frame></style> x <frame></frameset>", R"(| <html>
|   <head>
|   <frameset>
|     "  "
|     <frame>
)"},
    {"doctype after the start is ignored", "<p>a<!DOCTYPE html>b", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "ab"
)"},
};

TEST(ParseTest, Documents) {
  for (const Case& c : kCases) {
    EXPECT_EQ(parseAndDump(c.html), c.dump) << c.name;
  }
}

// Attributes keep their source order, repeated names included.
TEST(ParseTest, AttributeOrder) {
  auto doc = parseDocument("<p z=1 a=2 z=3>");
  ASSERT_TRUE(doc.has_value());
  const DocNode* p = doc.value()->root->lastChild->lastChild->firstChild;
  ASSERT_TRUE(p && p->isElement("p"));
  ASSERT_EQ(p->attrCount, 3u);
  EXPECT_EQ(p->attrs[0].key, "z");
  EXPECT_EQ(p->attrs[0].value, "1");
  EXPECT_EQ(p->attrs[1].key, "a");
  EXPECT_EQ(p->attrs[2].value, "3");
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
    while (n->lastChild) {
      ASSERT_EQ(n->lastChild->parent, n);
      n = n->lastChild;
      ++depth;
    }
    EXPECT_EQ(n->data, "x") << s.unit;
    // document > html > body > chain > text
    EXPECT_EQ(depth, 3 + kUnits * s.expectedDepth) << s.unit;
  }
}

}  // namespace
}  // namespace document
