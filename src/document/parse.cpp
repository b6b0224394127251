/*
 * Runs a TreeBuilder over the text to fill a new Document, which is discarded if the run is
 * stopped.
 */
#include "document/parse.hpp"

#include <cerrno>

#include "document/tree_builder.hpp"

namespace document {

base::Result<std::unique_ptr<Document>> parseDocument(std::string_view text) {
  return parseDocument(text, ParseWatch{});
}

base::Result<std::unique_ptr<Document>> parseDocument(std::string_view text, const ParseWatch& watch) {
  auto doc = std::make_unique<Document>();
  TreeBuilder builder(text, *doc);
  if (!builder.run(watch.consumed, watch.stop)) return base::systemError(ECANCELED);
  // Updates during the run come only now and then, so this leaves the count at the full size.
  if (watch.consumed != nullptr) watch.consumed->store(text.size(), std::memory_order_relaxed);
  return doc;
}

}  // namespace document
