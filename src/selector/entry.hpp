#pragma once
// Entry: one entry of a search's answer (see search.hpp, which offers it).

#include <cstdint>

#include "document/dom.hpp"

namespace selector {

// One entry of an answer: a node and the part of it that is written.
struct Entry {
  // The whole node, written as outer HTML.
  static constexpr uint32_t kWholeNode = UINT32_MAX;
  // A text node's text.
  static constexpr uint32_t kText = UINT32_MAX - 1;
  // Any other part is the index of one of the element's attributes: its value.

  const document::DocNode* node = nullptr;
  uint32_t part = kWholeNode;

  friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace selector
