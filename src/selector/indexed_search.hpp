#pragma once
// searchIndexed: a query answered from a DocumentIndex. Each chain starts
// from the index's list for its subject compound (by id, class, attribute
// key or tag name, the shortest that applies) instead of walking the tree.

#include <optional>

#include "document/dom.hpp"
#include "selector/accepts.hpp"
#include "selector/document_index.hpp"
#include "selector/node_list.hpp"
#include "selector/query.hpp"

namespace selector {

// Every node under the index's document node that `group` accepts, in
// document order, each once, as queryDocument finds them; nothing when
// some chain's subject can be a node other than an element (a compound of
// text and language tests only), which the index does not list. `context`
// must use the index's numbering. The result may view the index's lists.
std::optional<NodeList> searchIndexed(const DocumentIndex& index, const QueryGroup& group, MatchContext& context);

}  // namespace selector
