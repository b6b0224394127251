/*
 * Formats the closing lines of failed runs; the query line ends in a line feed of its own.
 */
#include "main/failures.hpp"

#include "base/format_message.hpp"

namespace cli {

std::string loadFailureMessage(const base::Error& error) {
  return base::formatMessage("Failed to load html: %+v", {error});
}

std::string queryOutOfMemoryMessage() {
  return base::formatMessage("Failed to run query: %s\n", {kOutOfMemoryCause});
}

}  // namespace cli
