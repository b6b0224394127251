#include "selector/contains_walk.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "selector/read_ahead.hpp"
#include "selector/text_fold.hpp"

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
//
// A node marked during a step comes after every node the walk handed on
// before: the nodes marked are the text node visited and open elements not
// marked yet, and an open element that is not marked holds none of the
// occurrences met so far, so nothing handed on lies inside it.
ContainsWalk::ContainsWalk(std::string_view needle, const DocNode& top, bool collect, WorkBudget& budget)
    : needle_(needle),
      top_(&top),
      collect_(collect),
      budget_(budget),
      probe_(probeFor(needle)),
      keep_(needle.size() - 1),
      endBytes_(4 * keep_ + 4),
      node_(&top) {
  probeAt_ = probe_.active ? needle_.find(probe_.lower) : 0;
}

bool ContainsWalk::decide(uint32_t i) {
  while (true) {
    if (i < flags_.size() && (flags_[i] != 0 || !open(i))) return true;
    if (!step()) return true;
    if (budget_.stopped()) return false;
  }
}

bool ContainsWalk::open(uint32_t i) const {
  auto it = std::lower_bound(openText_.begin(), openText_.end(), i,
                             [](const OpenText& o, uint32_t number) { return o.number < number; });
  return it != openText_.end() && it->number == i;
}

void ContainsWalk::mark(uint32_t number, const DocNode* node) {
  flags_[number] = 1;
  if (collect_) found_.emplace_back(number, node);
}

void ContainsWalk::markFrom(uint32_t firstText) {
  while (marked_ < openText_.size() && openText_[marked_].firstText <= firstText) {
    const OpenText& o = openText_[marked_++];
    mark(o.number, o.node);
  }
}

bool ContainsWalk::step() {
  const DocNode* n = node_;
  if (n == nullptr) return false;
  readAhead(n);
  const size_t foundBefore = found_.size();
  const uint32_t i = static_cast<uint32_t>(flags_.size());
  flags_.push_back(0);
  if (n->kind() == NodeKind::Text) visitText(i, *n);
  if (n->firstChild() != nullptr) {
    if (n->kind() == NodeKind::Element) openText_.push_back({i, texts_, n});
    node_ = n->firstChild();
  } else {
    node_ = document::nextAfterSubtree(n, top_, [&](const DocNode* left) {
      if (left->kind() == NodeKind::Element) openText_.pop_back();
      marked_ = std::min(marked_, openText_.size());
    });
  }
  // The text node is marked before the elements around it.
  if (found_.size() - foundBefore > 1) {
    std::sort(found_.begin() + static_cast<std::ptrdiff_t>(foundBefore), found_.end());
  }
  budget_.spend();
  return true;
}

bool ContainsWalk::asciiEnds(std::string_view raw, bool spanning) {
  const size_t take = std::min(keep_, raw.size());
  const std::string_view first = raw.substr(0, spanning ? take : 0);
  const std::string_view last = raw.substr(raw.size() - take);
  for (std::string_view part : {first, last}) {
    for (char c : part) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  headBytes_.resize(first.size());
  for (size_t k = 0; k < first.size(); ++k) headBytes_[k] = base::asciiLower(first[k]);
  tailBytes_.resize(last.size());
  for (size_t k = 0; k < last.size(); ++k) tailBytes_[k] = base::asciiLower(last[k]);
  return true;
}

void ContainsWalk::stepUntilFound() {
  while (found_.empty() && !budget_.stopped() && step()) {
  }
}

void ContainsWalk::visitText(uint32_t i, const DocNode& n) {
  const uint32_t t = texts_++;
  const std::string_view raw = n.data();
  readAheadText(raw);
  budget_.spend(textUnits(raw.size()));
  const bool inside = probe_.mayHold(raw);
  // An occurrence that begins before this node begins in the tail.
  const bool spanning = keep_ > 0 && marked_ < openText_.size() && tail_.find(needle_[0]) != std::string::npos;
  // The lower-cased node, or the few bytes at its ends that are needed.
  std::string_view head;
  std::string_view end;
  bool ends = false;
  scratch_.clear();
  if (!inside && asciiEnds(raw, spanning)) {
    // Ends of ASCII only lower-case byte for byte.
    head = headBytes_;
    end = tailBytes_;
    ends = true;
  } else if (!inside && raw.size() > 2 * endBytes_ + 16) {
    if (spanning) appendLower(raw.substr(0, cutAfter(raw, endBytes_)), scratch_);
    const size_t headSize = scratch_.size();
    appendLower(raw.substr(cutBefore(raw, raw.size() - endBytes_)), scratch_);
    head = std::string_view(scratch_).substr(0, headSize);
    end = std::string_view(scratch_).substr(headSize);
    ends = (!spanning || head.size() >= keep_) && end.size() >= keep_;
  }
  if (!ends) {
    scratch_.clear();
    appendLower(raw, scratch_);
    head = end = scratch_;
  }
  if (spanning) {
    window_.assign(tail_);
    window_.append(head.substr(0, keep_));
    const size_t p = window_.find(needle_);
    if (p != std::string::npos && p < tail_.size()) markFrom(tailFrom_[p]);
  }
  if (inside && probe_.holds(scratch_, needle_, probeAt_)) {
    mark(i, &n);
    markFrom(t);
  }
  if (end.size() >= keep_) {
    tail_.assign(end.substr(end.size() - keep_));
    tailFrom_.assign(keep_, t);
  } else {
    tail_.append(end);
    tailFrom_.insert(tailFrom_.end(), end.size(), t);
    if (tail_.size() > keep_) {
      tail_.erase(0, tail_.size() - keep_);
      tailFrom_.erase(tailFrom_.begin(), tailFrom_.end() - static_cast<std::ptrdiff_t>(keep_));
    }
  }
}

}  // namespace selector
