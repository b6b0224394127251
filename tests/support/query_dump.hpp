#pragma once
// Prints a compiled selector as an S-expression, for compiler tests:
//   (chain (compound (tag "a")) Child (compound (class "x")))
// A group of one chain prints as that chain; a longer group as
// (group <chain> <chain> ...).

#include <string>

#include "selector/query.hpp"

namespace testing_support {

std::string dumpQuery(const selector::QueryGroup& group);

}  // namespace testing_support
