/*
 * Answers rank queries from a small table of cursors, each remembering one counted child of a
 * parent and its rank. rankOf gets its slot from cursorFor, which resets a slot held for another
 * parent, mode or tag name, and then walks from the remembered child to the one asked about. Steps
 * are spent from the shared budget, and a stopped lookup leaves its slot fit for the next call.
 */
#include "selector/sibling_ranks.hpp"

#include <functional>
#include <string_view>

namespace selector {

using document::DocNode;
using document::NodeKind;
using document::TagId;

bool SiblingRanks::counted(const DocNode& x, const DocNode& like, bool ofType) {
  if (x.kind() != NodeKind::Element) return false;
  if (!ofType) return true;
  // Names outside the tag table compare as written.
  return x.tag() == like.tag() && (x.tag() != TagId::Unknown || x.data() == like.data());
}

SiblingRanks::Cursor& SiblingRanks::cursorFor(const DocNode& n, bool ofType) {
  const DocNode* parent = n.parent();
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent)) >> 4;
  if (ofType) {
    h ^= 0x5BD1E995ull *
         (n.tag() != TagId::Unknown ? static_cast<uint64_t>(n.tag()) : std::hash<std::string_view>{}(n.data()));
  }
  h *= 0x9E3779B97F4A7C15ull;
  Cursor& c = cursors_[static_cast<size_t>(h >> 32) & (kCursors - 1)];
  // c.at is read only once the parent matches, so an unused slot, whose parent is null, never has
  // its null child dereferenced.
  if (c.parent != parent || c.ofType != ofType || (ofType && !counted(*c.at, n, true))) {
    // A pos of 0 marks a cursor without a rank yet, as real ranks start at 1.
    c = Cursor{parent, ofType, &n, 0, 0};
  }
  return c;
}

bool SiblingRanks::rankOf(const DocNode& n, bool ofType, bool withCount, Rank& rank) {
  Cursor& c = cursorFor(n, ofType);
  if (c.pos == 0) {
    // A new cursor: n's rank from its earlier siblings.
    uint32_t pos = 1;
    for (const DocNode* s = n.prevSibling(); s != nullptr; s = s->prevSibling()) {
      if (!budget_.spend()) {
        // Without this, a later lookup of another child would store its rank beside n, because
        // this branch leaves c.at alone.
        c.parent = nullptr;
        return false;
      }
      if (counted(*s, n, ofType)) ++pos;
    }
    c.pos = pos;
  } else if (c.at != &n) {
    // Step both ways from the cursor until one side meets n, so that the
    // cost is the distance whichever side n lies on.
    const DocNode* forward = c.at;
    const DocNode* backward = c.at;
    uint32_t forwardPos = c.pos;
    uint32_t backwardPos = c.pos;
    // From rank 5 to an element of rank 3, the second round's backward step meets it, after
    // passing rank 4.
    while (true) {
      if (forward != nullptr) {
        forward = forward->nextSibling();
        if (forward != nullptr && counted(*forward, n, ofType)) ++forwardPos;
        if (forward == &n) {
          c.pos = forwardPos;
          break;
        }
      }
      if (backward != nullptr) {
        backward = backward->prevSibling();
        if (backward != nullptr && counted(*backward, n, ofType)) --backwardPos;
        if (backward == &n) {
          c.pos = backwardPos;
          break;
        }
      }
      if (!budget_.spend()) return false;
    }
    c.at = &n;
  }
  // The count survives moves of the cursor. Rank 3 with two counted siblings after it gives 5.
  if (withCount && c.count == 0) {
    uint32_t count = c.pos;
    for (const DocNode* s = n.nextSibling(); s != nullptr; s = s->nextSibling()) {
      if (!budget_.spend()) return false;
      if (counted(*s, n, ofType)) ++count;
    }
    c.count = count;
  }
  rank.pos = c.pos;
  rank.count = c.count;
  return true;
}

}  // namespace selector
