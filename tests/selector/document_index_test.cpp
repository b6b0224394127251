/*
 * Checks the lists of node numbers that DocumentIndex builds for elements, tag names, ids, classes
 * and attribute keys. PlainLists walks the same tree and files the same facts in ordinary maps,
 * and expectSameLists compares the two name by name, on one hand-written page and on random trees.
 * Lookups of names that are not in the tree need checks of their own, because the comparison asks
 * only for names the walk found. The last test covers giving up a build through a stop flag.
 */
#include "selector/document_index.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/mini_tree.hpp"

namespace selector {
namespace {

using document::DocNode;
using document::NodeKind;
using testing_support::buildTree;

using Lists = std::map<std::string, std::vector<uint32_t>>;

// The lists worked out plainly: number the nodes in pre-order and file
// each element under its name, its ids, its class pieces and its keys.
struct PlainLists {
  std::vector<uint32_t> elements;
  Lists tags, ids, classes, keys;

  // Every node takes a number, text and comments too, though only elements are filed. In
  // <html><body><p> the document node is 0, html 1, body 2 and p 3.
  explicit PlainLists(const DocNode& root) {
    uint32_t number = 0;
    // The number advances in the loop header but n at the end of the body, so a continue placed in
    // this outer loop would skip the step to the next node and never finish.
    for (const DocNode* n = &root; n != nullptr; ++number) {
      if (n->kind() == NodeKind::Element) {
        elements.push_back(number);
        file(tags, n->data(), number);
        for (const document::NodeAttr& a : n->attributes()) {
          file(keys, a.key(), number);
          // An empty id is filed like any other, and an element with two id attributes goes under
          // both.
          if (a.key() == "id") file(ids, a.value(), number);
          if (a.key() != "class") continue;
          std::string piece;
          // The added blank closes the last piece, which would otherwise be lost when the value
          // ends in a letter.
          for (char c : std::string(a.value()) + " ") {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
              if (!piece.empty()) file(classes, piece, number);
              piece.clear();
            } else {
              piece += c;
            }
          }
        }
      }
      n = document::nextInTree(n, &root);
    }
  }

  static void file(Lists& lists, std::string_view name, uint32_t number) {
    std::vector<uint32_t>& list = lists[std::string(name)];
    // Numbers arrive in rising order, so looking at the last entry is enough to drop repeats:
    // class=b class='a b' offers the same number for b twice and files it once. The lists stay
    // sorted as well.
    if (list.empty() || list.back() != number) list.push_back(number);
  }
};

// Copies a list into a vector, which can be compared with the plain one and printed on failure.
std::vector<uint32_t> vec(DocumentIndex::List list) { return {list.begin(), list.end()}; }

void expectSameLists(const DocumentIndex& index, const PlainLists& plain, const std::string& markup) {
  EXPECT_EQ(vec(index.elements()), plain.elements) << markup;
  for (const auto& [name, list] : plain.tags) {
    // A tag lookup takes an id and a name, because names without an id of their own share Unknown
    // and are told apart by the name alone.
    EXPECT_EQ(vec(index.byTag(document::tagIdOf(name), name)), list) << name << " in " << markup;
  }
  for (const auto& [name, list] : plain.ids) EXPECT_EQ(vec(index.byId(name)), list) << name << " in " << markup;
  for (const auto& [name, list] : plain.classes)
    EXPECT_EQ(vec(index.byClass(name)), list) << name << " in " << markup;
  for (const auto& [name, list] : plain.keys)
    EXPECT_EQ(vec(index.withAttr(name)), list) << name << " in " << markup;
}

TEST(DocumentIndexTest, ListsMatchAPlainWalk) {
  const std::string markup =
      "<!DOCTYPE html><html lang=en><body class=' a  b\ta\fc '>"
      "<svg viewBox='0 0 1 1'><foreignObject class=a></foreignObject></svg>"
      "<p id='' class=b class='a b'>x<b id=x>y</b></p><P id=x class=B></P><!--c--></body></html>";
  auto doc = buildTree(markup);
  auto index = DocumentIndex::build(*doc->root);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(&index->root(), doc->root);
  PlainLists plain(*doc->root);
  expectSameLists(*index, plain, markup);
  // Names are kept exactly as stored: no folding of case, no empty pieces.
  EXPECT_EQ(vec(index->byClass("a")).size(), 3u);
  // The element is stored as foreignObject, so the lower-case known tag finds nothing and the
  // mixed-case name is found under Unknown.
  EXPECT_TRUE(index->byTag(document::TagId::Foreignobject, "foreignobject").empty());
  EXPECT_EQ(index->byTag(document::TagId::Unknown, "foreignObject").size(), 1u);
  EXPECT_TRUE(index->withAttr("viewbox").empty());
  EXPECT_TRUE(index->byClass("").empty());
  // The first p has an empty id and is found by it, whereas an empty class name finds nothing.
  EXPECT_EQ(vec(index->byId("")).size(), 1u);
  EXPECT_TRUE(index->byTag(document::TagId::Section, "section").empty());
  // Unknown alone must not bring up the elements filed under it.
  EXPECT_TRUE(index->byTag(document::TagId::Unknown, "").empty());
}

// Random trees with many names, so that the name tables grow.
TEST(DocumentIndexTest, ListsMatchAPlainWalkOnRandomTrees) {
  std::mt19937 rng(5);
  for (int tree = 0; tree < 30; ++tree) {
    std::string markup = "<html><body>";
    std::vector<std::string> open;
    for (int k = 0; k < 400; ++k) {
      const int r = static_cast<int>(rng() % 10);
      // With nothing open a tag is always opened, so the close branch never reads back() of an
      // empty vector. The two class numbers drawn below can be equal, which tests that an element
      // is listed once.
      if (r < 4 || open.empty()) {
        std::string tag = "t" + std::to_string(rng() % 40);
        markup += "<" + tag;
        if (rng() % 2 == 0)
          markup += " class='c" + std::to_string(rng() % 90) + " c" + std::to_string(rng() % 90) + "'";
        if (rng() % 3 == 0) markup += " id=i" + std::to_string(rng() % 200);
        if (rng() % 3 == 0) markup += " k" + std::to_string(rng() % 70) + "=v";
        markup += ">";
        open.push_back(tag);
      } else if (r < 7) {
        markup += "</" + open.back() + ">";
        open.pop_back();
      } else {
        markup += "text";
      }
    }
    // Closes what is still open, innermost first, before body and html are closed.
    while (!open.empty()) {
      markup += "</" + open.back() + ">";
      open.pop_back();
    }
    markup += "</body></html>";
    auto doc = buildTree(markup);
    auto index = DocumentIndex::build(*doc->root);
    ASSERT_NE(index, nullptr);
    expectSameLists(*index, PlainLists(*doc->root), markup);
  }
}

TEST(DocumentIndexTest, BuildingStopsWhenAsked) {
  std::string markup = "<html><body>";
  for (int i = 0; i < 20000; ++i) markup += "<p class=a></p>";
  markup += "</body></html>";
  auto doc = buildTree(markup);
  // Set before the build begins, so the result must be null; the same tree then has to build in
  // full once the flag is cleared.
  std::atomic<bool> stop{true};
  EXPECT_EQ(DocumentIndex::build(*doc->root, &stop), nullptr);
  stop = false;
  auto index = DocumentIndex::build(*doc->root, &stop);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->byClass("a").size(), 20000u);
  // Each p belongs to the element list and to those of its tag, its class and the class key. Three
  // numbers of 4 bytes for each of 20,000 elements, 240,000 bytes, is therefore a low bound for
  // the reported size.
  EXPECT_GT(index->memoryBytes(), 20000u * 3 * sizeof(uint32_t));
}

}  // namespace
}  // namespace selector
