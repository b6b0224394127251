#pragma once
// Running a selector over a parsed document: the selector module's face for
// every use that runs one, each with its own entry point.
//
//   - The explorer: Search, an answer taken in steps on a worker thread,
//     first screen first, stopped when a newer selector makes it useless.
//   - Pipe mode: forEachEntry, every entry in output order, handed on as it
//     is found.
//   - Tests and fuzzing: queryItems (a whole answer as entries) and
//     queryDocument (the nodes a selector matches).
//
// Compiling a selector is compileQuery (compile.hpp); building the index
// the explorer searches from is DocumentIndex::build (document_index.hpp).
// All of them give the same entries for a selector, in the same order:
// the index changes how matches are found, never which.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "document/dom.hpp"
#include "selector/document_index.hpp"
#include "selector/entry.hpp"
#include "selector/query.hpp"

namespace selector {

// What a selector's answer is made of. The entries come in document order
// of their nodes; at one node the whole node comes first, then its text,
// then its attribute values in the element's attribute order; each entry
// comes once, however many alternatives of the selector yield it.
//   - An alternative without pseudo-element yields each node it matches,
//     whole. Searched are the subtrees of the element children of the root
//     (the document node), every node kind offered; the root itself never
//     matches.
//   - "X::text" yields the text-node children of each match of X;
//     "X ::text" (after a descendant combinator) every text node below each
//     match; text nodes of white space only (space, tab, line feed, form
//     feed, carriage return) are left out.
//   - "X::attr(NAME)" yields the value of every attribute of each match
//     whose key is NAME byte for byte (namespace not considered).
// A text that does not compile, or a null root, gives no entries.

// The state of one Search (defined with it).
struct SearchState;

// A search taken in steps: each step appends the next entries of the
// answer, and the first N entries cost work in proportion to where they lie
// in the document, not to the size of the answer. Some tests must look
// beyond the node they are asked about: ":has()" through the node's subtree
// until a match, ":contains()" of an element through its text until an
// occurrence (all of it when there is none), ":matches()" of an element
// through all of its text, and the nth tests counted from the last child
// through all of the parent's children; an entry behind such a node waits
// for that. One Search is used by one thread at a time; the tree and the
// index are only read, so several searches may run over them at once. Not
// copyable; movable.
class Search {
 public:
  // A search of the selector `text` over the tree under `root` (may be
  // null), from `index` when it is that tree's index (else from the tree
  // alone). Nothing is searched yet; `text` is copied. The tree and the
  // index must outlive the search.
  Search(const document::DocNode* root, std::string_view text, const DocumentIndex* index = nullptr);
  // The same for a compiled group (taken over).
  Search(const document::DocNode* root, QueryGroup group, const DocumentIndex* index = nullptr);
  ~Search();
  Search(Search&&) noexcept;
  Search& operator=(Search&&) noexcept;

  // Appends the next entries, in output order, to `out` until `want` of
  // them have been appended (none for a `want` of 0), the search has
  // ended, or `stop` (may be null) is found set; `stop` is looked at often, after at most about a
  // millisecond of work. Returns whether the search has ended: every entry
  // has been given. A search that returned because `stop` was set, or
  // because `want` was reached, goes on where it was at the next call. Once
  // it has ended, later calls append nothing and return true.
  bool advance(std::vector<Entry>& out, size_t want, const std::atomic<bool>* stop = nullptr);

  // For tests: the units of work done so far (a node visited, a candidate
  // tried, a sibling or ancestor stepped over) and a hook called with that
  // count each time `stop` is looked at; the hook may set `stop`.
  uint64_t workDone() const;
  void onStopCheck(std::function<void(uint64_t work)> hook);

 private:
  std::unique_ptr<SearchState> state_;
};

// Pipe mode: runs `text` over the tree under `root` and calls visit(entry)
// for each entry in output order as it is found, until the answer ends or
// visit returns false. Returns how many entries were visited.
size_t forEachEntry(const document::DocNode* root, std::string_view text,
                    const std::function<bool(const Entry&)>& visit);

// A whole answer: entry i is nodes[i] and the part of it that is written,
// part(i).
struct QueryItems {
  static constexpr uint32_t kWholeNode = Entry::kWholeNode;
  static constexpr uint32_t kText = Entry::kText;

  std::vector<const document::DocNode*> nodes;
  // One part per entry; empty when every entry is a whole node, so a plain
  // selector's answer is the list of its matches alone.
  std::vector<uint32_t> parts;

  size_t size() const { return nodes.size(); }
  uint32_t part(size_t i) const { return parts.empty() ? kWholeNode : parts[i]; }
  Entry entry(size_t i) const { return Entry{nodes[i], part(i)}; }
};

// Tests and fuzzing: the whole answer of `text` (or of `group`) at once, as
// a Search gives it.
QueryItems queryItems(const document::DocNode* root, std::string_view text, const DocumentIndex* index = nullptr);
QueryItems queryItems(const document::DocNode* root, QueryGroup group, const DocumentIndex* index = nullptr);

// Tests and fuzzing: the nodes the alternatives of `text` (or of `group`)
// match, in document order, each once, whatever pseudo-elements they end
// in (every alternative read as if it had none).
std::vector<const document::DocNode*> queryDocument(const document::DocNode* root, std::string_view text,
                                                    const DocumentIndex* index = nullptr);
std::vector<const document::DocNode*> queryDocument(const document::DocNode* root, const QueryGroup& group,
                                                    const DocumentIndex* index = nullptr);

}  // namespace selector
