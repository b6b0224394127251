// Select, template, frameset and after-body modes.

#include <gtest/gtest.h>

#include <string_view>

#include "support/tree_dump.hpp"

namespace document {
namespace {

using namespace std::string_view_literals;

using testing_support::DumpCase;

// Each entry gives a case name, the markup and the exact dump expected, where two spaces of indent
// stand for one level of depth. The raw strings carry their line breaks and spaces into the
// comparison, so re-indenting them changes what is expected. In the entry with an ignored style
// tag in a frameset, the text up to the style end tag is still read as raw text: the first
// "<frame>" makes no element, and from " x " only the two spaces stay, which gives "  " and one
// frame.
const DumpCase kCases[] = {
    {"template children are ordinary children", "<template><p>x</p></template>", R"(| <html>
|   <head>
|     <template>
|       <p>
|         "x"
|   <body>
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
    {"whitespace between head and body, text after body", "<html><head></head> <body></body>x</html><!--c-->",
     R"(| <html>
|   <head>
|   " "
|   <body>
|     "x"
| <!-- c -->
)"},
    {"raw text after a tag ignored in frameset stays raw", "<frameset><style><frame></style> x <frame></frameset>",
     R"(| <html>
|   <head>
|   <frameset>
|     "  "
|     <frame>
)"},
    {"input in select closes the select", "<select><input>x", R"(| <html>
|   <head>
|   <body>
|     <select>
|     <input>
|     "x"
)"},
    {"table in select in table closes the select", "<table><select><table>", R"(| <html>
|   <head>
|   <body>
|     <select>
|     <table>
|     <table>
)"},
    {"noframes after a frameset", "<frameset><frame></frameset> <noframes>x</noframes>", R"(| <html>
|   <head>
|   <frameset>
|     <frame>
|   " "
|   <noframes>
|     "x"
)"},
    {"after after frameset keeps whitespace, comments go to the document",
     "<frameset></frameset></html> x<!--c-->", R"(| <html>
|   <head>
|   <frameset>
|   " "
| <!-- c -->
)"},
};

// Passes the whole array to the shared helper in one call, so a new entry in kCases is covered
// without another test.
TEST(ModesOtherTest, Documents) { testing_support::expectDumps(kCases); }

}  // namespace
}  // namespace document
