// In body and text: the leading newline of pre, listing and textarea, ordinary elements, text merging.

#include <gtest/gtest.h>

#include <string_view>

#include "support/tree_dump.hpp"

namespace document {
namespace {

using namespace std::string_view_literals;

using testing_support::DumpCase;

// A quoted text may span lines: a newline in the tree appears raw, so the line y" without a
// leading bar continues the text above it. Of the two newlines in "\n\ny" just the first is
// dropped, which leaves a newline and y.
const DumpCase kCases[] = {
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
    {"search opens inside p", "<p>a<search>b</search>c", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "a"
|       <search>
|         "b"
|       "c"
)"},
    {"text split by ignored tags merges", "<p>a</x>b</y>c", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "abc"
)"},
};

// Adjacent texts in one node show as a single quoted entry, so "abc" also checks that the ignored
// end tags left no separate text nodes behind.
TEST(ModesBodyTest, Documents) { testing_support::expectDumps(kCases); }

}  // namespace
}  // namespace document
