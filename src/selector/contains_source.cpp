/*
 * Turns the walk's finds into entries in batches, stepping the walk between them until it is done,
 * `until` is reached or the budget stops.
 */
#include "selector/contains_source.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

ContainsSource::ContainsSource(const SimpleTest& test, const DocNode& top, WorkBudget& budget)
    : top_(top), budget_(budget), walk_(test.text, top, true, budget) {}

bool ContainsSource::fill(std::vector<Entry>& out, size_t until) {
  while (true) {
    std::vector<ContainsWalk::Found>& found = walk_.takeFound();
    for (const auto& [number, node] : found) {
      // Children of the top other than elements are not searched.
      if (node->parent() == &top_ && node->kind() != NodeKind::Element) continue;
      out.push_back(Entry{node, Entry::kWholeNode});
    }
    // Needed before stepping again: stepUntilFound takes steps only while the found list is empty.
    found.clear();
    if (walk_.done()) return true;
    if (out.size() >= until) return false;
    walk_.stepUntilFound();
    if (budget_.stopped()) return false;
  }
}

}  // namespace selector
