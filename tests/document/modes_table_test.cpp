// Table modes: text in tables, captions, hidden inputs.

#include <gtest/gtest.h>

#include <string_view>

#include "support/tree_dump.hpp"

namespace document {
namespace {

using namespace std::string_view_literals;

using testing_support::DumpCase;

// In the entry with repeated type attributes, only the first type counts for placement: the input
// that starts with hidden stays inside the table, and the one that starts with text is moved in
// front of it. Both attributes stay on the element either way, so the dump lists two for each
// input.
const DumpCase kCases[] = {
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
    {"first of repeated type attributes decides input in table",
     "<table><input type=hidden type=text><input type=text type=hidden></table>", R"(| <html>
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
    {"column group keeps leading whitespace, fosters the rest", "<table> <colgroup> <col> x</table>", R"(| <html>
|   <head>
|   <body>
|     "x"
|     <table>
|       " "
|       <colgroup>
|         " "
|         <col>
|         " "
)"},
};

// One test covers the whole array; each entry brings its own markup, so their order does not
// matter.
TEST(ModesTableTest, Documents) { testing_support::expectDumps(kCases); }

}  // namespace
}  // namespace document
