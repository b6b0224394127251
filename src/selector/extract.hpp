#pragma once
// queryItems: a selector's result as the entries that are written out, for
// selectors that end in "::text" or "::attr(NAME)" as well as plain ones.

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/document_index.hpp"
#include "selector/node_list.hpp"
#include "selector/query.hpp"

namespace selector {

// The entries of a query's result, in output order: entry i is nodes[i] and
// the part of it that is written, part(i).
struct QueryItems {
  // The whole node, written as outer HTML.
  static constexpr uint32_t kWholeNode = UINT32_MAX;
  // A text node's text.
  static constexpr uint32_t kText = UINT32_MAX - 1;
  // Any other part is the index of one of the element's attributes: its value.

  NodeList nodes;
  // One part per entry; empty when every entry is a whole node, so a plain
  // selector's result is the list of its matches alone.
  std::vector<uint32_t> parts;

  size_t size() const { return nodes.size(); }
  uint32_t part(size_t i) const { return parts.empty() ? kWholeNode : parts[i]; }
};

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
QueryItems queryItems(const document::DocNode* root, QueryGroup group, const DocumentIndex* index = nullptr);

// The same for a selector text; a text that does not compile gives none.
QueryItems queryItems(const document::DocNode* root, std::string_view text, const DocumentIndex* index = nullptr);

}  // namespace selector
