/*
 * Checks nthAccepts against a table of formulas a, b with positions counted from 1 and the
 * expected answers.
 */
#include "selector/nth.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace selector {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct Case {
  // A formula accepts a position that equals a*n + b for some n from 0 up: {3, -2} gives 1 at n =
  // 1 and 4 at n = 2 but skips 2, and {-1, 3} gives 3, 2, 1 and never 4.
  NthFormula formula;
  int64_t position;
  bool accepted;
};

// clang-format off
const Case kCases[] = {
    {{2, 1}, 1, true},   {{2, 1}, 2, false},  {{2, 1}, 3, true},  {{2, 0}, 2, true},
    {{2, 0}, 1, false},  {{0, 3}, 3, true},   {{0, 3}, 2, false}, {{-1, 3}, 1, true},
    {{-1, 3}, 3, true},  {{-1, 3}, 4, false}, {{1, 0}, 1, true},  {{-2, -1}, 1, false},
    {{3, -2}, 1, true},  {{3, -2}, 4, true},  {{3, -2}, 2, false}, {{0, 0}, 1, false},
    // No overflow with extreme coefficients.
    {{kMax, kMin}, 1, false}, {{kMin, kMax}, 1, false}, {{kMin, kMin}, 1, false},
    {{1, kMin}, 5, true},     {{-1, kMax}, 5, true},    {{kMax, 1}, 1, true},
    {{kMin, 1}, 1, true},     {{kMax, -kMax + 1}, 1, true}, {{kMax, -kMax + 1}, 2, false},
};
// clang-format on

TEST(NthTest, Positions) {
  for (const Case& c : kCases) {
    EXPECT_EQ(nthAccepts(c.formula, c.position), c.accepted)
        << c.formula.a << "n+" << c.formula.b << " at " << c.position;
  }
}

}  // namespace
}  // namespace selector
