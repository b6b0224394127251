#pragma once
// parseDocument: the HTML parser's entry.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "document/dom.hpp"

namespace document {

// Parses `text` as a complete HTML document (scripting enabled) and returns
// the new tree. Strings in the tree may be views into `text`, which must
// outlive the returned Document. Parsing text in memory never fails; an
// empty text yields html, head and body elements.
base::Result<std::unique_ptr<Document>> parseDocument(std::string_view text);

// What a caller may watch of a long parse: how far it has come, and a flag
// that ends it early.
struct ParseWatch {
  // Set now and then to the number of bytes of the text tokenized so far
  // (may be null).
  std::atomic<size_t>* consumed = nullptr;
  // When found set, the parse ends and fails with the system error
  // ECANCELED (may be null). Looked at every few hundred tokens.
  const std::atomic<bool>* stop = nullptr;
};

// parseDocument, watched by `watch`.
base::Result<std::unique_ptr<Document>> parseDocument(std::string_view text, const ParseWatch& watch);

}  // namespace document
