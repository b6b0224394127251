#include "selector/contains_walk.hpp"

#include <algorithm>

#include "selector/read_ahead.hpp"
#include "selector/text_fold.hpp"
#include "selector/text_probe.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

// An occurrence that ends in text node x and starts in text node w lies in
// the deep text of exactly the open elements whose first text node comes at
// or before w; those form a bottom part of the stack of open elements, so
// each is marked once. Only the earliest occurrence ending in x matters, and
// its part before x lies in the last m - 1 bytes (m the text's length) of
// the lower-cased text before x. A long text node without the probe byte
// (see TextProbe) cannot hold the text itself, so only its two ends are
// lower-cased.
void ContainsWalk::run(std::string_view needle, const DocNode& top, std::vector<uint8_t>& flags,
                       std::vector<std::pair<uint32_t, const DocNode*>>* found) {
  const DocNode* root = &top;
  const size_t keep = needle.size() - 1;
  const size_t endBytes = 4 * keep + 4;  // lower-case to at least keep bytes
  const TextProbe probe = probeFor(needle);
  const size_t probeAt = probe.active ? needle.find(probe.lower) : 0;
  flags.clear();
  openText_.clear();
  tail_.clear();
  tailFrom_.clear();
  size_t marked = 0;   // openText_[0, marked) are known to hold the text
  uint32_t texts = 0;  // text nodes before the node
  auto markFrom = [&](uint32_t firstText) {
    while (marked < openText_.size() && openText_[marked].firstText <= firstText) {
      const OpenText& o = openText_[marked++];
      flags[o.number] = 1;
      if (found != nullptr) found->emplace_back(o.number, o.node);
    }
  };
  const DocNode* n = root;
  while (true) {
    readAhead(n);
    const uint32_t i = static_cast<uint32_t>(flags.size());
    flags.push_back(0);
    if (n->kind() == NodeKind::Text) {
      const uint32_t t = texts++;
      const std::string_view raw = n->data();
      readAheadText(raw);
      const bool inside = probe.mayHold(raw);
      // An occurrence that begins before this node begins in the tail.
      const bool spanning = keep > 0 && marked < openText_.size() && tail_.find(needle[0]) != std::string::npos;
      // The lower-cased node, or the few bytes at its ends that are needed.
      std::string_view head;
      std::string_view end;
      bool ends = false;
      scratch_.clear();
      if (!inside && raw.size() > 2 * endBytes + 16) {
        if (spanning) appendLower(raw.substr(0, cutAfter(raw, endBytes)), scratch_);
        const size_t headSize = scratch_.size();
        appendLower(raw.substr(cutBefore(raw, raw.size() - endBytes)), scratch_);
        head = std::string_view(scratch_).substr(0, headSize);
        end = std::string_view(scratch_).substr(headSize);
        ends = (!spanning || head.size() >= keep) && end.size() >= keep;
      }
      if (!ends) {
        scratch_.clear();
        appendLower(raw, scratch_);
        head = end = scratch_;
      }
      if (spanning) {
        window_.assign(tail_);
        window_.append(head.substr(0, keep));
        const size_t p = window_.find(needle);
        if (p != std::string::npos && p < tail_.size()) markFrom(tailFrom_[p]);
      }
      if (inside && probe.holds(scratch_, needle, probeAt)) {
        flags[i] = 1;
        if (found != nullptr) found->emplace_back(i, n);
        markFrom(t);
      }
      if (end.size() >= keep) {
        tail_.assign(end.substr(end.size() - keep));
        tailFrom_.assign(keep, t);
      } else {
        tail_.append(end);
        tailFrom_.insert(tailFrom_.end(), end.size(), t);
        if (tail_.size() > keep) {
          tail_.erase(0, tail_.size() - keep);
          tailFrom_.erase(tailFrom_.begin(), tailFrom_.end() - static_cast<std::ptrdiff_t>(keep));
        }
      }
    }
    if (n->firstChild() != nullptr) {
      if (n->kind() == NodeKind::Element) openText_.push_back({i, texts, n});
      n = n->firstChild();
      continue;
    }
    n = document::nextAfterSubtree(n, root, [&](const DocNode* left) {
      if (left->kind() == NodeKind::Element) openText_.pop_back();
      marked = std::min(marked, openText_.size());
    });
    if (n == nullptr) break;
  }
}

}  // namespace selector
