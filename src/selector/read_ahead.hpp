#pragma once
// readAhead and its kin: hints for walks over a parsed tree.

#include <cstdint>
#include <span>
#include <string_view>

#include "document/dom.hpp"

namespace selector {

// Asks the memory system early for the bytes a little past `n`: the parser
// lays nodes out in document order, so the next nodes of a pre-order walk
// mostly lie just after the current one. A hint only; nothing is read, and
// any address is fine.
inline void readAhead(const document::DocNode* n) {
  constexpr uintptr_t kAhead = 4096;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(n) + kAhead));
}

// The same for the source text: the strings of nodes mostly lie in it in
// document order too, so the strings of the next nodes follow `s`.
inline void readAheadText(std::string_view s) {
  constexpr uintptr_t kAhead = 4096;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(s.data()) + kAhead));
}

// Asks early for node `n` itself: a search from an index's lists goes from
// node to node far apart, and asking for the nodes a few candidates ahead
// lets their loads overlap.
inline void readNodeAhead(const document::DocNode* n) { __builtin_prefetch(n); }

// The same for the attribute list of `n` (whose node was asked for before),
// which lies apart from the node.
inline void readAttributesAhead(const document::DocNode& n) {
  const std::span<const document::NodeAttr> attrs = n.attributes();
  if (!attrs.empty()) __builtin_prefetch(attrs.data());
}

}  // namespace selector
