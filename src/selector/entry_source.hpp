#pragma once
// EntrySource: where a Search takes its entries from, in steps. There is
// one kind of source per way of finding matches: a walk of the tree
// (WalkSource), the lists of a DocumentIndex (IndexSource), and the walk
// that finds a lone ":contains" text (ContainsSource).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "selector/entry.hpp"

namespace selector {

// Whether `data` is made only of space, tab, line feed, form feed and
// carriage return: indentation and line breaks between elements, no text
// worth an entry of "::text".
inline bool isBlankText(std::string_view data) {
  for (char c : data) {
    if (!base::isHtmlSpace(c)) return false;
  }
  return true;
}

// Appends as entries, in the element's attribute order, the values of the
// attributes of `n` whose key is names[k] for some k with taken(k): the
// values "::attr()" takes from a match. The names are distinct, so an
// attribute is taken once at most.
template <typename Taken>
void appendAttributeEntries(const document::DocNode& n, std::span<const std::string_view> names, Taken taken,
                            std::vector<Entry>& out) {
  const std::span<const document::NodeAttr> attrs = n.attributes();
  for (uint32_t j = 0; j < attrs.size(); ++j) {
    for (size_t k = 0; k < names.size(); ++k) {
      if (taken(k) && attrs[j].key() == names[k]) out.push_back(Entry{&n, j});
    }
  }
}

class EntrySource {
 public:
  virtual ~EntrySource() = default;

  // Appends the entries of the next nodes, in output order, to `out` until
  // it holds at least `until` entries (the entries of one node are
  // appended together, so it may hold more) or the answer is complete.
  // Returns true once every entry has been appended, false otherwise: when
  // `until` was reached, or when the search's budget saw a stop, in which
  // case nothing of the node being worked on was appended, and that node is
  // taken up anew at the next call.
  virtual bool fill(std::vector<Entry>& out, size_t until) = 0;
};

}  // namespace selector
