#pragma once
// parseDocument: the HTML parser's entry.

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

}  // namespace document
