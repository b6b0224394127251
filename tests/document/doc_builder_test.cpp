#include "document/doc_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace document {
namespace {

// The children of `n`, each as its data, checking the links both ways.
std::vector<std::string> children(const DocNode* n) {
  std::vector<std::string> out;
  const DocNode* prev = nullptr;
  for (const DocNode* c = n->firstChild(); c; c = c->nextSibling()) {
    EXPECT_EQ(c->parent(), n);
    EXPECT_EQ(c->prevSibling(), prev);
    out.emplace_back(c->data());
    prev = c;
  }
  EXPECT_EQ(n->lastChild(), prev);
  return out;
}

using Names = std::vector<std::string>;

TEST(DocBuilderTest, LinksAndMerging) {
  Arena arena;
  DocBuilder b(arena);
  DocNode* root = b.createNode(NodeKind::Element, "root");
  DocNode* x = b.createNode(NodeKind::Element, "x");
  DocNode* y = b.createNode(NodeKind::Element, "y");
  b.append(root, x);
  b.insertText(root, nullptr, "a");
  b.insertText(root, nullptr, "b");  // merges into "a"
  b.append(root, y);
  b.insertText(root, y, "c");        // merges into "ab" before y
  b.insertText(root, x, "d");        // new node before x
  b.insertText(root, nullptr, "");   // nothing
  EXPECT_EQ(children(root), (Names{"d", "x", "abc", "y"}));

  b.detach(x);
  EXPECT_EQ(x->parent(), nullptr);
  EXPECT_EQ(children(root), (Names{"d", "abc", "y"}));
  b.insertBefore(root, x, root->firstChild());
  EXPECT_EQ(children(root), (Names{"x", "d", "abc", "y"}));

  DocNode* other = b.createNode(NodeKind::Element, "other");
  b.append(other, b.createNode(NodeKind::Comment, "z"));
  b.moveChildren(root, other);
  EXPECT_EQ(children(root), Names{});
  EXPECT_EQ(children(other), (Names{"z", "x", "d", "abc", "y"}));
}

// Many merges into one text node keep every byte in order.
TEST(DocBuilderTest, RepeatedMerges) {
  Arena arena;
  DocBuilder b(arena);
  DocNode* root = b.createNode(NodeKind::Element, "root");
  DocNode* end = b.createNode(NodeKind::Element, "end");
  b.append(root, end);
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    std::string piece = std::to_string(i) + ",";
    b.insertText(root, end, b.copy(piece));
    expected += piece;
  }
  ASSERT_EQ(children(root).size(), 2u);
  EXPECT_EQ(root->firstChild()->data(), expected);
}

TEST(DocBuilderTest, AddAttributes) {
  Arena arena;
  DocBuilder b(arena);
  DocNode* n = b.createNode(NodeKind::Element, "p");
  const NodeAttr extra[] = {{"", "a", "1"}, {"", "b", "2"}};
  b.addAttributes(n, extra);
  b.addAttributes(n, std::span<const NodeAttr>(extra, 1));
  ASSERT_EQ(n->attributes().size(), 3u);
  EXPECT_EQ(n->attributes()[1].key(), "b");
  EXPECT_EQ(n->attributes()[2].value(), "1");
}

}  // namespace
}  // namespace document
