#include "selector/node_numbers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "selector/work_budget.hpp"
#include "support/mini_tree.hpp"

namespace selector {
namespace {

using document::DocNode;

std::string randomMarkup(std::mt19937& rng, int depth) {
  std::string out;
  for (int i = static_cast<int>(rng() % 4); i > 0; --i) {
    if (rng() % 3 == 0 || depth == 0) {
      out += rng() % 2 == 0 ? "t" : "<!--c-->";
      continue;
    }
    out += "<a>" + randomMarkup(rng, depth - 1) + "</a>";
  }
  return out;
}

// A numbering made only as far as asked gives every node the number, the
// parent and the subtree end of the whole numbering, whatever order the
// nodes are asked about in; and a numbering stopped on the way goes on
// from where it was.
TEST(NodeNumbersTest, NumbersAsFarAsAskedAgreeWithTheWholeNumbering) {
  std::mt19937 rng(31);
  for (int tree = 0; tree < 200; ++tree) {
    auto doc = testing_support::buildTree("<html><body>" + randomMarkup(rng, 7) + "</body></html>");
    TreeNumbering whole;
    ASSERT_TRUE(whole.build(*doc->root));
    std::vector<uint32_t> order(whole.nodes.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (bool stopping : {false, true}) {
      WorkBudget budget;
      std::atomic<bool> stop{false};
      int looks = 0;
      // Stopped at every other look: each question is asked again until
      // it gets its answer.
      if (stopping) budget.setHook([&](uint64_t) { stop = ++looks % 2 == 0; });
      NodeNumbers numbers(budget);
      numbers.startAt(*whole.nodes[order[0]]);
      for (uint32_t k : order) {
        uint32_t got = NodeNumbers::kNone;
        for (int tries = 0; got == NodeNumbers::kNone && tries < 100; ++tries) {
          budget.begin(&stop);
          got = numbers.numberOf(*whole.nodes[k]);
        }
        ASSERT_EQ(got, k);
        bool closed = false;
        for (int tries = 0; !closed && tries < 100; ++tries) {
          budget.begin(&stop);
          closed = numbers.close(k);
        }
        ASSERT_TRUE(closed);
        EXPECT_EQ(numbers.subtreeEnd(k), whole.subtreeEnd[k]);
        EXPECT_EQ(numbers.parent(k), whole.parentOf[k]);
        EXPECT_EQ(numbers.node(k), whole.nodes[k]);
      }
    }
  }
}

}  // namespace
}  // namespace selector
