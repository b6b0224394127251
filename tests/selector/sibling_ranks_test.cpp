#include "selector/sibling_ranks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "selector/work_budget.hpp"
#include "support/mini_tree.hpp"

namespace selector {
namespace {

using document::DocNode;
using document::NodeKind;

// The rank counted plainly among the parent's element children.
SiblingRanks::Rank plainRank(const DocNode& n, bool ofType) {
  SiblingRanks::Rank rank;
  for (const DocNode* c = n.parent()->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c->kind() != NodeKind::Element || (ofType && c->data() != n.data())) continue;
    ++rank.count;
    if (c == &n) rank.pos = rank.count;
  }
  return rank;
}

// Ranks found by stepping from the last position asked about are the
// counted ones, asked in any order and by either count, with names inside
// and outside the tag table, and while a budget stops the steps on the way.
TEST(SiblingRanksTest, AgreeWithCountingInAnyOrder) {
  static const char* kChildren[] = {"<a></a>", "<b></b>", "<my-x></my-x>", "<my-y></my-y>", "t", "<!--c-->"};
  std::mt19937 rng(8);
  for (int tree = 0; tree < 20; ++tree) {
    std::string markup = "<html><body>";
    for (int parent = 0; parent < 5; ++parent) {
      markup += "<div>";
      for (int i = static_cast<int>(rng() % 2000); i > 0; --i) markup += kChildren[rng() % std::size(kChildren)];
      markup += "</div>";
    }
    auto doc = testing_support::buildTree(markup + "</body></html>");
    std::vector<const DocNode*> elements;
    for (const DocNode* div = doc->root->firstChild()->firstChild()->firstChild(); div != nullptr;
         div = div->nextSibling()) {
      for (const DocNode* c = div->firstChild(); c != nullptr; c = c->nextSibling()) {
        if (c->kind() == NodeKind::Element) elements.push_back(c);
      }
    }
    if (elements.empty()) continue;
    WorkBudget budget;
    std::atomic<bool> stop{false};
    int looks = 0;
    if (tree % 2 == 1) budget.setHook([&](uint64_t) { stop = ++looks % 2 == 0; });
    SiblingRanks ranks(budget);
    size_t at = 0;
    for (int ask = 0; ask < 1000; ++ask) {
      // Mostly nearby, as a walk asks, now and then anywhere.
      at = rng() % 8 == 0 ? rng() % elements.size() : (at + rng() % 5 + elements.size() - 2) % elements.size();
      const DocNode& n = *elements[at];
      const bool ofType = rng() % 2 == 0;
      const bool withCount = rng() % 2 == 0;
      SiblingRanks::Rank got;
      bool answered = false;
      for (int tries = 0; !answered && tries < 1000; ++tries) {
        budget.begin(&stop);
        answered = ranks.rankOf(n, ofType, withCount, got);
      }
      ASSERT_TRUE(answered);
      const SiblingRanks::Rank expected = plainRank(n, ofType);
      ASSERT_EQ(got.pos, expected.pos) << n.data() << (ofType ? " of type" : "");
      if (withCount) {
        ASSERT_EQ(got.count, expected.count) << n.data() << (ofType ? " of type" : "");
      }
    }
  }
}

}  // namespace
}  // namespace selector
