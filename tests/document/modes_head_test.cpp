// Initial, before html, before head, in head and after head: doctypes and quirks mode, the byte-order mark, head content.

#include <gtest/gtest.h>

#include <string_view>

#include "support/tree_dump.hpp"

namespace document {
namespace {

using namespace std::string_view_literals;

using testing_support::DumpCase;

// Quirks mode has no line of its own in a dump, so these rows read it from the position of the
// table: nested inside the open p means quirks, a sibling after p means no quirks. The doctype
// line cannot tell them apart, as HTML and html both print in lower case and an absent public or
// system id prints as "" when the other one is given. In the byte-order mark row, the mark counts
// as text and opens body at once, so the doctype that follows leaves no node and title ends up in
// body with head empty.
const DumpCase kCases[] = {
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
    {"capitalised doctype name is quirks: table inside p", "<!DOCTYPE HTML><p>a<table></table>",
     R"(| <!DOCTYPE html>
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
    {"whitespace after system id is quirks", "<!DOCTYPE html SYSTEM \"about:legacy-compat\" ><p><table>",
     R"(| <!DOCTYPE html "" "about:legacy-compat">
| <html>
|   <head>
|   <body>
|     <p>
|       <table>
)"},
    {"system id without trailing space is no quirks", "<!DOCTYPE html SYSTEM \"about:legacy-compat\"><p><table>",
     R"(| <!DOCTYPE html "" "about:legacy-compat">
| <html>
|   <head>
|   <body>
|     <p>
|     <table>
)"},
    {"public id alone is no quirks", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"><p><table>",
     R"(| <!DOCTYPE html "-//W3C//DTD XHTML 1.0 Strict//EN" "">
| <html>
|   <head>
|   <body>
|     <p>
|     <table>
)"},
    {"quirks public id", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p><table>",
     R"(| <!DOCTYPE html "-//W3C//DTD HTML 4.01 Transitional//EN" "">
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
    {"noscript is raw text in head and body", "<head><noscript><p>a</noscript></head><noscript><b>c</noscript>",
     R"(| <html>
|   <head>
|     <noscript>
|       "<p>a"
|   <body>
|     <noscript>
|       "<b>c"
)"},
    {"html and body tags add missing attributes once", "<html a=1><body b=2><html a=3 c=4 c=5><body b=6 d=7 d=8>",
     R"(| <html>
|   a="1"
|   c="4"
|   <head>
|   <body>
|     b="2"
|     d="7"
)"},
    {"doctype after the start is ignored", "<p>a<!DOCTYPE html>b", R"(| <html>
|   <head>
|   <body>
|     <p>
|       "ab"
)"},
};

// For repeated attributes the first value wins, both within one tag and across tags: a=1 survives
// the later a=3, and c=4 survives c=5 in the same tag. Noscript content must come out as one text
// entry with its tags unparsed, such as "<p>a".
TEST(ModesHeadTest, Documents) { testing_support::expectDumps(kCases); }

}  // namespace
}  // namespace document
