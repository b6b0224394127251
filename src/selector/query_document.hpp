#pragma once
// queryNodes: the nodes a compiled group matches, by one walk of the tree
// or from a DocumentIndex.

#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/document_index.hpp"
#include "selector/node_list.hpp"
#include "selector/query.hpp"

namespace selector {

// Every node `group` accepts, in document order, each once; pseudo-elements
// are not looked at. Searched are the subtrees of the element children of
// `root` (the document node), every node kind offered; the document node
// itself never matches. A null root gives the empty list. With the index of
// the tree (may be null), from the document node it indexes, the
// candidates for each chain's subject come from it, and the list may view
// the index's lists: the index must then outlive it.
NodeList queryNodes(const document::DocNode* root, const QueryGroup& group, const DocumentIndex* index);

}  // namespace selector
