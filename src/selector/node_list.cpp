/*
 * Copies node lists and turns them into plain pointer vectors, whether they hold pointers or
 * numbers into a tree numbering.
 */
#include "selector/node_list.hpp"

namespace selector {

NodeList::NodeList(const TreeNumbering& numbering, std::span<const uint32_t> numbers, std::vector<uint32_t> owned)
    : numbering_(&numbering), owned_(std::move(owned)), numbers_(numbers) {}

NodeList::NodeList(const NodeList& other) { *this = other; }

NodeList& NodeList::operator=(const NodeList& other) {
  if (this == &other) return *this;
  nodes_ = other.nodes_;
  numbering_ = other.numbering_;
  owned_ = other.owned_;
  // A view into the other list's own buffer must be pointed at the copy's buffer, or it would
  // dangle once the other list is gone; a view of an outside list is shared.
  const bool ownView = !other.owned_.empty() && other.numbers_.data() == other.owned_.data();
  numbers_ = ownView ? std::span<const uint32_t>(owned_) : other.numbers_;
  return *this;
}

std::vector<const document::DocNode*> NodeList::toVector() && {
  if (numbering_ == nullptr) return std::move(nodes_);
  std::vector<const document::DocNode*> out;
  out.reserve(numbers_.size());
  for (uint32_t i : numbers_) out.push_back(numbering_->nodes[i]);
  return out;
}

}  // namespace selector
