#pragma once
// Test helper: prints a parsed tree in the html5lib tree-construction
// format ("| <html>", two spaces of indent per level).

#include <span>
#include <string>
#include <string_view>

#include "document/dom.hpp"

namespace testing_support {

// The children of `root` (normally the document node) and everything below
// them, one node per line, each line starting with "| " and two spaces per
// level below the first. Elements are "<name>" ("<svg name>", "<math name>"
// for SVG and MathML), each followed by its attributes one level deeper,
// sorted by name ("ns key" for a namespaced attribute); text is "\"text\"",
// comments "<!-- text -->", doctypes "<!DOCTYPE name>" or
// "<!DOCTYPE name \"public\" \"system\">". Lines end with "\n".
std::string dumpTree(const document::DocNode& root);

// Parses `html` as a document and returns dumpTree of the result.
std::string parseAndDump(std::string_view html);

// One whole-document case: a name for the failure message, the markup, and
// the dump its tree must give.
struct DumpCase {
  const char* name;
  std::string_view html;
  std::string_view dump;
};

// Expects parseAndDump of every case to equal its dump.
void expectDumps(std::span<const DumpCase> cases);

}  // namespace testing_support
