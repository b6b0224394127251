#include "selector/contains_walk.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "selector/search.hpp"
#include "selector/text_fold.hpp"
#include "selector/work_budget.hpp"
#include "support/mini_tree.hpp"

namespace selector {
namespace {

using testing_support::buildTree;

// The deep text of `n`, lower-cased, gathered plainly.
std::string deepLower(const document::DocNode& n) {
  if (n.kind() == document::NodeKind::Text) return toLower(n.data());
  std::string out;
  if (n.kind() != document::NodeKind::Element) return out;
  for (const document::DocNode* x = n.firstChild(); x != nullptr; x = document::nextInTree(x, &n)) {
    if (x->kind() == document::NodeKind::Text) out += toLower(x->data());
  }
  return out;
}

// Random trees of words split over text nodes: long texts with and without
// the letters looked for, and letters outside ASCII where their ends are
// cut.
class RandomTexts {
 public:
  RandomTexts() {
    std::string pes;
    for (int i = 0; i < 300; ++i) pes += i % 7 == 0 ? "\xC3\x89" : i % 2 == 0 ? "p" : "P";
    texts_ = {"p",
              "q",
              "P",
              " ",
              "PQPQPQPQPQPQPQPQPQPQ",
              "pqpqpqpqpqpqpqpqpqp",
              pes,
              "\xC3\x89" + pes + "Q",
              "\xE2\x84\xAA\xC4\xB0" + pes + "\xC4\xB0\xE2\x84\xAA"};
  }

  std::string markup(std::mt19937& rng) const {
    std::string markup;
    for (int k = 0; k < 40; ++k) {
      switch (rng() % 5) {
        case 0: markup += "<a>"; break;
        case 1: markup += "</a>"; break;
        case 2: markup += "<!--q-->"; break;
        default: markup += texts_[rng() % texts_.size()];
      }
    }
    if (rng() % 2 == 0) markup += kLongText;
    return "<html><body>" + markup + "</body></html>";
  }

  static inline const std::string kLongText = std::string(70, 'q');

 private:
  std::vector<std::string> texts_;
};

std::vector<std::string> needles() {
  std::string pqs;
  for (int i = 0; i < 33; ++i) pqs += "pq";
  return {"pq", "qp", "p q", "qq", pqs, pqs.substr(1), RandomTexts::kLongText, "\xC3\xA9p", "ip", "ki", "pk"};
}

// :contains finds texts that run over several text nodes, short texts by
// the walk and long ones in the document text.
TEST(ContainsWalkTest, AgreesWithDeepTextOnRandomTrees) {
  const RandomTexts texts;
  std::mt19937 rng(77);
  int matched = 0;
  for (int tree = 0; tree < 150; ++tree) {
    const std::string markup = texts.markup(rng);
    auto doc = buildTree(markup);
    for (const std::string& needle : needles()) {
      std::vector<const document::DocNode*> expected;
      const document::DocNode* html = doc->root->firstChild();
      for (const document::DocNode* n = html; n != nullptr; n = document::nextInTree(n, html)) {
        if (deepLower(*n).find(needle) != std::string::npos) expected.push_back(n);
      }
      matched += static_cast<int>(expected.size());
      ASSERT_EQ(queryDocument(doc->root, ":contains('" + needle + "')"), expected) << needle << " in " << markup;
    }
  }
  EXPECT_GT(matched, 1000);
}

// The walk goes only as far as a question needs, so the nodes may be asked
// about in any order; asked at random, each answer is the plain one.
TEST(ContainsWalkTest, DecidesNodesInAnyOrder) {
  const RandomTexts texts;
  std::mt19937 rng(5);
  for (int tree = 0; tree < 100; ++tree) {
    auto doc = buildTree(texts.markup(rng));
    std::vector<const document::DocNode*> nodes;
    for (const document::DocNode* n = doc->root; n != nullptr; n = document::nextInTree(n, doc->root)) {
      nodes.push_back(n);
    }
    for (const std::string& needle : needles()) {
      if (needle.size() > kStreamedText) continue;
      WorkBudget budget;
      ContainsWalk walk(needle, *doc->root, false, budget);
      for (int ask = 0; ask < 30; ++ask) {
        const uint32_t i = static_cast<uint32_t>(rng() % nodes.size());
        ASSERT_TRUE(walk.decide(i));
        const bool expected = deepLower(*nodes[i]).find(needle) != std::string::npos;
        ASSERT_EQ(walk.holds(i), expected) << needle << " at " << testing_support::nodeLabel(*nodes[i]);
      }
    }
  }
}

}  // namespace
}  // namespace selector
