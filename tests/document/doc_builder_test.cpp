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
  b.insertText(root, y, "c");       // merges into "ab" before y
  b.insertText(root, x, "d");       // new node before x
  b.insertText(root, nullptr, "");  // nothing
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

// Nodes far apart in the arena (here gigabytes, as in a huge document) link
// to each other as well as neighbours do. The gap is reserved, not touched.
TEST(DocBuilderTest, LinksAcrossTheArena) {
  Arena arena;
  DocBuilder b(arena);
  DocNode* root = b.createNode(NodeKind::Element, "root");
  DocNode* near = b.createNode(NodeKind::Text, "near");
  arena.allocate(size_t{5} << 30);
  DocNode* far = b.createNode(NodeKind::Element, "far");
  b.append(root, near);
  b.append(root, far);
  EXPECT_EQ(children(root), (Names{"near", "far"}));
  b.append(far, b.createNode(NodeKind::Comment, "c"));
  b.moveChildren(far, root);
  EXPECT_EQ(children(root), (Names{"near", "far", "c"}));
  b.detach(near);
  EXPECT_EQ(children(root), (Names{"far", "c"}));
  EXPECT_EQ(far->prevSibling(), nullptr);
}

// A text of 2^24 - 1 bytes or more is kept apart from its node: texts around
// that length, made whole or grown by merges across it, keep their bytes.
TEST(DocBuilderTest, LongTexts) {
  Arena arena;
  DocBuilder b(arena);
  constexpr size_t kLong = (size_t{1} << 24) - 1;
  std::string big(kLong + 10, 'x');
  big[0] = 'a';
  big.back() = 'z';
  DocNode* root = b.createNode(NodeKind::Element, "root");
  for (size_t size : {kLong - 1, kLong, kLong + 1, kLong + 10}) {
    DocNode* t = b.createNode(NodeKind::Text, std::string_view(big).substr(0, size));
    EXPECT_EQ(t->data().size(), size);
    EXPECT_EQ(t->data().data(), big.data());
    EXPECT_EQ(t->tag(), TagId::Unknown);
    EXPECT_EQ(t->ns(), Ns::Html);
  }
  // Merges that carry a text across the length, then on past it.
  b.insertText(root, nullptr, b.copy(std::string_view(big).substr(0, kLong - 2)));
  b.insertText(root, nullptr, "12345");
  b.insertText(root, nullptr, "67");
  std::string_view merged = root->firstChild()->data();
  ASSERT_EQ(merged.size(), kLong + 5);
  EXPECT_EQ(merged.substr(0, 1), "a");
  EXPECT_EQ(merged.substr(kLong - 2), "1234567");
  EXPECT_EQ(root->firstChild(), root->lastChild());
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
  const NodeAttr extra[] = {NodeAttr::make(AttrNs::None, "a", "1", arena),
                            NodeAttr::make(AttrNs::None, "b", "2", arena)};
  b.addAttributes(n, extra);
  b.addAttributes(n, std::span<const NodeAttr>(extra, 1));
  ASSERT_EQ(n->attributes().size(), 3u);
  EXPECT_EQ(n->attributes()[1].key(), "b");
  EXPECT_EQ(n->attributes()[2].value(), "1");
}

}  // namespace
}  // namespace document
