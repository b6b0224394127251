#pragma once
// serializeNode: the outer HTML of one node, in sivo's output format.

#include <string>

#include "base/error.hpp"
#include "document/dom.hpp"

namespace document {

// The outer HTML of `node` (an element, text or comment node) and
// everything below it. Fails with "html: void element <NAME> has child
// nodes" when the node or any element below it has a void name and
// children; then no text is returned. Does not recurse, so any depth is
// fine.
base::Result<std::string> serializeNode(const DocNode& node);

// Appends the outer HTML of `node` to `out`. On failure `out` is cut back
// to the length it had on entry and the error is returned.
base::Result<void> appendOuterHtml(const DocNode& node, std::string& out);

}  // namespace document
