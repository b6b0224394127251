#pragma once
// extractItems: a group's answer as the entries that are written out, for
// selectors that end in "::text" or "::attr(NAME)" as well as plain ones.

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/document_index.hpp"
#include "selector/query.hpp"
#include "selector/search.hpp"

namespace selector {

// Runs `group` over the tree under `root` (as queryDocument does) and
// returns the entries its chains yield: a chain without pseudo-element its
// matches as whole nodes; "::text" the text-node children of each match;
// " ::text" after a descendant combinator every text node below each match;
// "::attr(NAME)" the value of every attribute of each match whose key is
// NAME byte for byte (namespace not considered). Text nodes made only of
// space, tab, line feed, form feed and carriage return are left out.
// Entries come in document order of their nodes; at one node the whole node
// comes first, then its text or its attribute values in attribute order.
// Each entry comes once, however many chains yield it. A null root gives
// none. The nodes belong to the tree and stay valid as long as it does.
// With `index`, the tree's index (see queryNodes), matches are found from
// it, and the entries may refer to it.
QueryItems extractItems(const document::DocNode* root, QueryGroup group, const DocumentIndex* index);

}  // namespace selector
