#pragma once
// ContainsWalk: finds every node whose lower-cased deep text holds a short
// text, in one pre-order walk over the tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/dom.hpp"

namespace selector {

// ":contains" texts up to this length are found by the walk, which keeps
// only the last few bytes of the text before each node; longer ones are
// searched in the whole lower-cased document text, so that the work per
// text node stays small.
inline constexpr size_t kStreamedText = 64;

// The walk's buffers, kept between walks. Not copyable (no need).
class ContainsWalk {
 public:
  ContainsWalk() = default;
  ContainsWalk(const ContainsWalk&) = delete;
  ContainsWalk& operator=(const ContainsWalk&) = delete;

  // Walks the tree under `top` (a node without parent) in pre-order and
  // fills `flags` (emptied first) with one byte per node, top included, in
  // that order, so by pre-order number: 1
  // when the node's lower-cased deep text holds `needle` (lower case, not
  // empty, at most kStreamedText bytes), else 0. With `found`, every node
  // flagged is also added there with its pre-order number, in no particular
  // order.
  void run(std::string_view needle, const document::DocNode& top, std::vector<uint8_t>& flags,
           std::vector<std::pair<uint32_t, const document::DocNode*>>* found);

 private:
  // An element open during the walk: its number and the index of the
  // first text node after its start.
  struct OpenText {
    uint32_t number;
    uint32_t firstText;
    const document::DocNode* node;
  };

  std::vector<OpenText> openText_;
  std::string tail_;                // the last bytes of the lower-cased text so far
  std::vector<uint32_t> tailFrom_;  // for each, the index of its text node
  std::string window_;
  std::string scratch_;
};

}  // namespace selector
