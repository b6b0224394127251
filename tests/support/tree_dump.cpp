/*
 * Turns a parsed tree into text that tests compare with an expected dump. The walk keeps a depth
 * counter and appends to one output string, with each node writing its own lines and leaving its
 * children to the walk. Parse errors become text too, so they surface as a mismatch.
 */
#include "support/tree_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "document/parse.hpp"

namespace testing_support {

namespace {

using document::DocNode;
using document::NodeAttr;
using document::NodeKind;

void indent(std::string& out, int depth) {
  out += "| ";
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

std::string attrName(const NodeAttr& a) {
  std::string name;
  if (!a.ns().empty()) {
    name += a.ns();
    name += ' ';
  }
  name += a.key();
  return name;
}

void dumpNode(std::string& out, const DocNode& n, int depth) {
  indent(out, depth);
  switch (n.kind()) {
    case NodeKind::Text:
      out += '"';
      out += n.data();
      out += "\"\n";
      return;
    case NodeKind::Comment:
      out += "<!-- ";
      out += n.data();
      out += " -->\n";
      return;
    case NodeKind::Doctype: {
      out += "<!DOCTYPE ";
      out += n.data();
      std::string_view pub, sys;
      for (const NodeAttr& a : n.attributes()) {
        if (a.key() == "public") pub = a.value();
        if (a.key() == "system") sys = a.value();
      }
      // A single identifier is enough to print both, the absent one as empty quotes: with only a
      // public value "p" the line ends in "p" "".
      if (!n.attributes().empty()) {
        out += " \"";
        out += pub;
        out += "\" \"";
        out += sys;
        out += '"';
      }
      out += ">\n";
      return;
    }
    case NodeKind::Document: out += "#document\n"; return;
    case NodeKind::Element: {
      out += '<';
      if (n.ns() != document::Ns::Html) {
        out += document::nsName(n.ns());
        out += ' ';
      }
      out += n.data();
      out += ">\n";
      std::vector<std::pair<std::string, std::string_view>> attrs;
      for (const NodeAttr& a : n.attributes()) attrs.emplace_back(attrName(a), a.value());
      // Sorting uses the printed name, namespace prefix included, so the dump does not depend on
      // the attributes' order in the markup.
      std::stable_sort(attrs.begin(), attrs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      for (const auto& [name, value] : attrs) {
        indent(out, depth + 1);
        out += name;
        out += "=\"";
        out += value;
        out += "\"\n";
      }
      return;
    }
  }
}

}  // namespace

std::string dumpTree(const DocNode& root) {
  std::string out;
  int depth = 0;
  // Starting at the first child leaves the root itself out; a childless root gives an empty
  // string.
  for (const DocNode* n = root.firstChild(); n != nullptr;) {
    dumpNode(out, *n, depth);
    if (n->firstChild()) {
      n = n->firstChild();
      ++depth;
      continue;
    }
    // Each callback call undoes one ++depth, so depth must match the levels climbed or later lines
    // are indented wrongly.
    n = document::nextAfterSubtree(n, &root, [&](const DocNode*) { --depth; });
  }
  return out;
}

std::string parseAndDump(std::string_view html) {
  auto doc = document::parseDocument(html);
  if (!doc.has_value()) return "error: " + doc.error().message;
  return dumpTree(*doc.value()->root);
}

void expectDumps(std::span<const DumpCase> cases) {
  // EXPECT_EQ lets the remaining cases run after a mismatch.
  for (const DumpCase& c : cases) EXPECT_EQ(parseAndDump(c.html), c.dump) << c.name;
}

}  // namespace testing_support
