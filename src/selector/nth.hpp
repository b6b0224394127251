#pragma once
// The an+b argument of the nth pseudo-classes and its position test.

#include <cstdint>

#include "base/error.hpp"
#include "selector/lexical.hpp"
#include "selector/query.hpp"

namespace selector {

// Reads an an+b argument ("odd", "even", "3", "-n+2", "2n + 1", ...) at the
// cursor, which stands after "(" and its white space. Stops before the
// closing parenthesis; on failure returns the selector-syntax message.
base::Result<void> readNthFormula(Cursor& cur, NthFormula& formula);

// Whether the 1-based `position` is a*n+b for some n >= 0. Exact for every
// 64-bit a and b.
bool nthAccepts(const NthFormula& formula, int64_t position);

}  // namespace selector
