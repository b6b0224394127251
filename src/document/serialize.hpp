#pragma once
// serializeNode: the outer HTML of one node, in sivo's output format.

#include <cstddef>
#include <functional>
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

// The same, handing `out` to `flush` whenever it holds at least `flushAt`
// bytes between two nodes (flush must empty it), so that a huge node never
// stands whole in memory. What was flushed cannot be taken back: meant for
// trees without a child of a void element, where writing cannot fail. On a
// failure nonetheless, `out` is cut back as far as it still can be.
base::Result<void> appendOuterHtml(const DocNode& node, std::string& out, size_t flushAt,
                                   const std::function<void(std::string&)>& flush);

// Whether any element under `root` (or `root` itself) has a void name and
// child nodes: the one thing that makes writing outer HTML fail. For a
// document node this is the fact recorded while parsing; other nodes are
// walked.
bool hasChildOfVoidElement(const DocNode& root);

}  // namespace document
