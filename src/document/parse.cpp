/*
 * Parses HTML text into a fresh Document by running a TreeBuilder that fills it.
 */
#include "document/parse.hpp"

#include "document/tree_builder.hpp"

namespace document {

base::Result<std::unique_ptr<Document>> parseDocument(std::string_view text) {
  auto doc = std::make_unique<Document>();
  TreeBuilder builder(text, *doc);
  builder.run();
  return doc;
}

}  // namespace document
