#pragma once
// Random documents and selectors for the selector tests, and the answers
// that a plain reading of the matching rules gives for them, node by node
// through accepts: the yardstick for the searches, which must find exactly
// these, in this order, however they go about it.

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/dom.hpp"
#include "selector/document_index.hpp"
#include "selector/query.hpp"
#include "selector/search.hpp"

namespace testing_support {

using Entries = std::vector<std::string>;

// Mini markup (see mini_tree.hpp) of elements a, b and c with classes,
// languages and ids, words split over text nodes, and comments, nested at
// most `depth` deep.
std::string randomMatchingMarkup(std::mt19937& rng, int depth);
// A selector of one or two chains over those names, with every combinator
// and the structural, text and language tests.
std::string randomMatchingSelector(std::mt19937& rng);

// Mini markup of elements a and b with ids and repeated classes, and texts
// that are words or white space, nested at most `depth` deep.
std::string randomEntryMarkup(std::mt19937& rng, int depth);
// A group of up to three chains over those names, ending in nothing,
// "::text", " ::text", " > ::text" or "::attr(NAME)".
std::string randomEntrySelector(std::mt19937& rng);

// The nodes below `root` that `group` accepts, every chain read as if it had
// no pseudo-element: the subtrees of the root's element children in
// document order.
std::vector<const document::DocNode*> plainMatches(const document::DocNode& root,
                                                   const selector::QueryGroup& group);

// The entries of `group`'s answer below `root` (the document node), as
// labels (see entryLabel), by the meaning of each chain's pseudo-element.
Entries plainEntries(const document::DocNode& root, const selector::QueryGroup& group);

// Random cross-checks of a search against the plain rules. For `trees`
// random trees of randomMatchingMarkup, with the tree's index, and 20
// selectors of randomMatchingSelector each: calls check(root, group, index,
// expected, where) with the document node and with the body as `root`,
// `expected` being plainMatches and `where` naming the case for a message.
// Stops at a fatal failure; returns the number of nodes expected in all.
using MatchCheck = std::function<void(
    const document::DocNode& root, const selector::QueryGroup& group, const selector::DocumentIndex& index,
    const std::vector<const document::DocNode*>& expected, const std::string& where)>;
size_t checkRandomMatches(std::mt19937& rng, int trees, const MatchCheck& check);

// The same with randomEntryMarkup and randomEntrySelector: calls
// check(root, text, index, expected, where) with the document node as root
// and plainEntries as `expected`; returns the number of entries expected.
using EntryCheck =
    std::function<void(const document::DocNode& root, const std::string& text,
                       const selector::DocumentIndex& index, const Entries& expected, const std::string& where)>;
size_t checkRandomEntries(std::mt19937& rng, int trees, const EntryCheck& check);

// An entry as a label: a whole node as nodeLabel has it, a text as its data
// in double quotes, an attribute value as @key=value.
std::string entryLabel(const selector::Entry& entry);
Entries entryLabels(const std::vector<selector::Entry>& entries);
Entries entryLabels(const selector::QueryItems& items);

}  // namespace testing_support
