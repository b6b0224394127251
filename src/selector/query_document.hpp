#pragma once
// queryDocument: run a selector text over a parsed document.

#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/document_index.hpp"
#include "selector/node_list.hpp"
#include "selector/query.hpp"

namespace selector {

// Compiles `text` and returns every node it accepts, in document order, each
// once. Searched are the subtrees of the element children of `root` (the
// document node), every node kind offered; the document node itself never
// matches. A text that does not compile, or a null root, gives the empty
// list. The nodes belong to the tree and stay valid as long as it does.
std::vector<const document::DocNode*> queryDocument(const document::DocNode* root, std::string_view text);

// The same with an already compiled group.
std::vector<const document::DocNode*> queryDocument(const document::DocNode* root, const QueryGroup& group);

// The same with the index of the tree (may be null): from the document node
// it indexes, the candidates for each chain's subject come from it.
std::vector<const document::DocNode*> queryDocument(const document::DocNode* root, std::string_view text,
                                                    const DocumentIndex* index);

// The same, with the nodes as a NodeList: from an index, a view into its
// lists where one of them is the answer. The list may refer to the index,
// which must then outlive it.
NodeList queryNodes(const document::DocNode* root, const QueryGroup& group, const DocumentIndex* index);
NodeList queryNodes(const document::DocNode* root, std::string_view text, const DocumentIndex* index);

}  // namespace selector
