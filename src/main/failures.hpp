#pragma once
// The lines with which a run that fails ends, shared by pipe mode and the
// explorer so that both say the same.

#include <string>

#include "base/error.hpp"

namespace cli {

// The cause given when memory runs out.
inline constexpr const char* kOutOfMemoryCause = "out of memory";

// "Failed to load html: " and the cause: a failed load (standard output,
// status 1).
std::string loadFailureMessage(const base::Error& error);

// "Failed to run query: out of memory" and a line feed: memory ran out while
// querying or writing (standard error, status 1).
std::string queryOutOfMemoryMessage();

}  // namespace cli
