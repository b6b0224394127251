#pragma once
// NodeList: the nodes a query found, in document order, held either as a
// list of their own or as node numbers of a DocumentIndex: a view into one
// of its lists when a list is the whole answer, so that a query matching
// half the document copies nothing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "document/dom.hpp"
#include "selector/node_numbers.hpp"

namespace selector {

class NodeList {
 public:
  // No nodes.
  NodeList() = default;
  // The nodes `nodes`; implicit, so that a search's own list is taken
  // wherever a NodeList is wanted.
  NodeList(std::vector<const document::DocNode*> nodes) : nodes_(std::move(nodes)) {}
  // The nodes of `numbering` whose numbers are `numbers` (increasing): a
  // view into a list that outlives this, or into `owned` when given.
  NodeList(const TreeNumbering& numbering, std::span<const uint32_t> numbers, std::vector<uint32_t> owned = {});

  NodeList(const NodeList& other);
  NodeList& operator=(const NodeList& other);
  NodeList(NodeList&&) noexcept = default;
  NodeList& operator=(NodeList&&) noexcept = default;

  size_t size() const { return numbering_ != nullptr ? numbers_.size() : nodes_.size(); }
  bool empty() const { return size() == 0; }
  // Node `i` (below size()).
  const document::DocNode* operator[](size_t i) const {
    return numbering_ != nullptr ? numbering_->nodes[numbers_[i]] : nodes_[i];
  }

  // Adds `node` at the end (a list of its own only).
  void push_back(const document::DocNode* node) { nodes_.push_back(node); }
  void reserve(size_t count) { nodes_.reserve(count); }

  // The nodes as a list of their own.
  std::vector<const document::DocNode*> toVector() &&;

 private:
  std::vector<const document::DocNode*> nodes_;
  const TreeNumbering* numbering_ = nullptr;
  // A moved vector keeps its buffer, so a view into owned_ survives moves.
  std::vector<uint32_t> owned_;
  std::span<const uint32_t> numbers_;
};

}  // namespace selector
