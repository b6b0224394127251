// SVG and MathML content: names, attributes, integration points, templates ending tree construction.

#include <gtest/gtest.h>

#include <string_view>

#include "support/tree_dump.hpp"

namespace document {
namespace {

using namespace std::string_view_literals;

using testing_support::DumpCase;

// Each row holds a label, the input markup and the expected dump. In a dump, two spaces of indent
// mark one level of depth, and an SVG or MathML element shows its namespace before its name, so a
// bare <p> under <svg svg> is an HTML element. Attributes and quoted text sit one level below
// their element. The row with NUL bytes needs the sv suffix, because a string_view made from a
// plain literal would end at the first NUL. Its expected text is split before "d", since d is a
// hex digit and would be read as part of the \xBD escape.
const DumpCase kCases[] = {
    {"template in SVG desc ends tree construction",
     "<svg><desc><template><p>x</p></template></desc></svg><p>after", R"(| <html>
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
    {"fedropshadow keeps lower case; foreignObject and viewBox adjusted",
     "<svg viewbox=1><feDropShadow/><foreignobject/></svg>", R"(| <html>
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
    {"first of repeated encoding attributes decides integration point",
     "<math><annotation-xml encoding=text/html encoding=x><p>a</p></annotation-xml><annotation-xml encoding=x encoding=text/html><p>b",
     R"(| <html>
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
    {"NUL dropped in body text, replaced in SVG text", "<p>a\0b<svg>c\0d"sv,
     "| <html>\n"
     "|   <head>\n"
     "|   <body>\n"
     "|     <p>\n"
     "|       \"ab\"\n"
     "|       <svg svg>\n"
     "|         \"c\xEF\xBF\xBD"
     "d\"\n"sv},
    {"break-out start tag leaves SVG", "<svg><g><p>a", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       <svg g>
|     <p>
|       "a"
)"},
    {"font breaks out only with color, face or size", "<svg><font>a</font><font color=red>b</font>", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       <svg font>
|         "a"
|     <font>
|       color="red"
|       "b"
)"},
    {"end tag in SVG is matched by name only", "<svg></p>x", R"(| <html>
|   <head>
|   <body>
|     <svg svg>
|       <p>
|       "x"
)"},
    {"mglyph in mi stays MathML; svg in annotation-xml is SVG",
     "<math><mi><mglyph></mglyph></mi><annotation-xml><svg><g>", R"(| <html>
|   <head>
|   <body>
|     <math math>
|       <math mi>
|         <math mglyph>
|       <math annotation-xml>
|         <svg svg>
|           <svg g>
)"},
    {"CDATA outside SVG and MathML is a bogus comment", "<p><![CDATA[x]]>", R"(| <html>
|   <head>
|   <body>
|     <p>
|       <!-- [CDATA[x]] -->
)"},
};

// The dumps cover whole documents, so each starts at <html> with head and body, even though no
// input here writes those tags. Two rows turn on small differences. For annotation-xml, both
// encoding attributes stay in the tree, but with text/html first the p nests inside, while with x
// first the p leaves math and lands in body. For xlink:href, the SVG element shows prefix and name
// apart, while the HTML one keeps the colon.
TEST(ForeignTest, Documents) { testing_support::expectDumps(kCases); }

}  // namespace
}  // namespace document
