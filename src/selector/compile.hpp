#pragma once
// compileQuery: a selector text in, its compiled QueryGroup out.

#include <string_view>

#include "base/error.hpp"
#include "selector/query.hpp"

namespace selector {

// A selector text that does not compile: the message of the first failure.
using QuerySyntaxError = base::Error;

// A compiled group or the syntax error.
using QueryResult = base::Result<QueryGroup>;

// Pseudo-class arguments that hold selector lists (":not", ":has",
// ":haschild") may nest at most this deep; a deeper text fails with
// kNestingMessage, so compiling and matching never run out of stack.
constexpr int kMaxNesting = 256;
constexpr std::string_view kNestingMessage = "selector nesting deeper than 256 levels";

// Compiles `text`. Pure: the result depends on the text alone. On failure
// returns the QuerySyntaxError of the first failure met, never a partial
// group. Never throws for any input (beyond std::bad_alloc).
QueryResult compileQuery(std::string_view text);

}  // namespace selector
