#include "document/dom.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/mini_tree.hpp"

namespace document {
namespace {

// An attribute gives back exactly the parts it was made of, also when a part
// is too long for its compact form (the long texts are reserved in the
// arena, never touched).
TEST(NodeAttrTest, GivesBackItsParts) {
  Arena arena;
  const char* big = static_cast<const char*>(arena.allocate((size_t{1} << 32) + 1, 1));
  const struct {
    AttrNs ns;
    std::string_view nsName;
    std::string_view key;
    std::string_view value;
  } kCases[] = {
      {AttrNs::None, "", "class", "a b"},
      {AttrNs::Xlink, "xlink", "href", "#x"},
      {AttrNs::Xml, "xml", "lang", ""},
      {AttrNs::Xmlns, "xmlns", "xlink", "u"},
      {AttrNs::None, "", "", ""},
      {AttrNs::Xmlns, "xmlns", {big, (size_t{1} << 30) - 2}, "v"},  // the longest compact key
      {AttrNs::Xmlns, "xmlns", {big, (size_t{1} << 30) - 1}, "v"},
      {AttrNs::Xml, "xml", "k", {big, size_t{1} << 32}},
      {AttrNs::None, "", "k", {big, (size_t{1} << 32) - 1}},
  };
  for (const auto& c : kCases) {
    NodeAttr a = NodeAttr::make(c.ns, c.key, c.value, arena);
    EXPECT_EQ(a.ns(), c.nsName) << c.key.size();
    EXPECT_EQ(a.key().data(), c.key.data()) << c.key.size();
    EXPECT_EQ(a.key().size(), c.key.size());
    EXPECT_EQ(a.value().data(), c.value.data()) << c.value.size();
    EXPECT_EQ(a.value().size(), c.value.size());
  }
}

using testing_support::nodeLabel;

// A walk from `top` that enters every child: each node's label, and
// "/label" for each subtree that a step leaves.
std::string walkFrom(const DocNode* top) {
  std::string out;
  for (const DocNode* n = top; n != nullptr;) {
    out += nodeLabel(*n) + " ";
    if (n->firstChild() != nullptr) {
      n = n->firstChild();
      continue;
    }
    n = nextAfterSubtree(n, top, [&](const DocNode* left) { out += "/" + nodeLabel(*left) + " "; });
  }
  return out;
}

// The walk visits a subtree in document order, ends at its root whatever
// lies after it, and closes each subtree once, nearest first.
TEST(DocumentOrderTest, WalksASubtreeInOrder) {
  auto doc = testing_support::buildTree("<a id=1><b id=2>x<c id=3></c></b><d id=4></d></a><e id=5></e>");
  const DocNode* a = doc->root->firstChild();
  const DocNode* b = a->firstChild();
  const DocNode* c = b->lastChild();
  const struct {
    const DocNode* top;
    std::string_view expected;
  } kCases[] = {
      {a, "a#1 b#2 'x' c#3 /b#2 d#4 /a#1 "},
      {b, "b#2 'x' c#3 /b#2 "},
      {c, "c#3 "},
      {doc->root, "#document a#1 b#2 'x' c#3 /b#2 d#4 /a#1 e#5 /#document "},
  };
  for (const auto& k : kCases) EXPECT_EQ(walkFrom(k.top), k.expected) << nodeLabel(*k.top);
  EXPECT_EQ(nextInTree(b, a), b->firstChild());
  EXPECT_EQ(nextInTree(c, a), a->lastChild());
  EXPECT_EQ(nextInTree(c, b), nullptr);
  EXPECT_EQ(nextAfterSubtree(b, a), a->lastChild());
  EXPECT_EQ(nextAfterSubtree(a, a), nullptr);
  EXPECT_EQ(nextAfterSubtree(a, doc->root), doc->root->lastChild());
}

}  // namespace
}  // namespace document
