#include "selector/walk_source.hpp"

#include "selector/read_ahead.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

namespace {

bool bitOf(uint64_t flags, unsigned bit) { return ((flags >> bit) & 1) != 0; }

bool acceptsPlanned(const CompoundPlan& p, const DocNode& n, MatchContext& context) {
  // A name outside the tag table is left to the test, which compares it.
  if (p.tag != nullptr && (n.tag() != p.tag->tag || n.kind() != NodeKind::Element)) return false;
  return accepts(*p.compound, n, context);
}

}  // namespace

WalkSource::WalkSource(const SearchPlan& plan, const DocNode& root, MatchContext& context, WorkBudget& budget)
    : plan_(plan),
      root_(root),
      context_(context),
      budget_(budget),
      numbered_(root.parent() == nullptr),
      node_(root.firstChild()),
      number_(1),
      searched_(node_ != nullptr && node_->kind() == NodeKind::Element),
      wholeOnly_(plan.yieldsOnlyWhole()),
      atNode_(plan.attrNames.size()) {}

// The walk's work for every node: kept inline in it.
[[gnu::always_inline]] inline bool WalkSource::matches(const std::vector<uint32_t>& chains, const DocNode& n,
                                                       uint64_t parentFlags) {
  for (uint32_t c : chains) {
    const ChainPlan& plan = plan_.chains[c];
    if (!plan.topDown) {
      if (accepts(*plan.chain, n, context_)) return true;
      continue;
    }
    const size_t last = plan.compounds.size() - 1;
    if (last > 0 && !bitOf(parentFlags, plan.firstBit + static_cast<unsigned>(last) - 1)) continue;
    if (acceptsPlanned(plan.compounds[last], n, context_)) return true;
  }
  return false;
}

[[gnu::always_inline]] inline uint64_t WalkSource::flagsOf(const DocNode& n, uint64_t parentFlags) {
  uint64_t flags = 0;
  for (const ChainPlan& plan : plan_.chains) {
    if (!plan.topDown) continue;
    const size_t left = plan.compounds.size() - 1;
    for (size_t k = 0; k < left; ++k) {
      const unsigned bit = plan.firstBit + static_cast<unsigned>(k);
      const bool reached = k == 0 || bitOf(parentFlags, bit - 1);
      bool set = reached && acceptsPlanned(plan.compounds[k], n, context_);
      if (!set && plan.chain->combinators[k] == CombinatorKind::Descendant) set = bitOf(parentFlags, bit);
      if (set) flags |= uint64_t{1} << bit;
    }
  }
  return flags;
}

bool WalkSource::start() {
  context_.startNumbering(root_);
  // The root's bits come from its ancestors', worked out from the top down.
  Frame rootFrame = 0;
  if (plan_.anyFlags) {
    std::vector<const DocNode*> above;
    for (const DocNode* a = root_.parent(); a != nullptr; a = a->parent()) above.push_back(a);
    for (size_t k = above.size(); k > 0; --k) rootFrame = flagsOf(*above[k - 1], rootFrame);
    if (numbered_) context_.setSubject(root_, 0);
    rootFrame = flagsOf(root_, rootFrame);
    if (budget_.stopped()) return false;
  }
  open_.push_back(rootFrame);
  started_ = true;
  return true;
}

[[gnu::always_inline]] inline bool WalkSource::offer(const DocNode& n, Frame& child, std::vector<Entry>& out) {
  if (numbered_) context_.setSubject(n, number_);
  const Frame parent = open_.back();
  const bool whole = !plan_.whole.empty() && matches(plan_.whole, n, parent);
  if (wholeOnly_) {
    if (plan_.anyFlags && n.firstChild() != nullptr) child = flagsOf(n, parent);
    if (budget_.stopped()) return false;
    if (whole) out.push_back(Entry{&n, Entry::kWholeNode});
    return true;
  }
  bool anyAttr = false;
  for (size_t k = 0; k < plan_.attr.size(); ++k) {
    atNode_[k] = matches(plan_.attr[k], n, parent);
    anyAttr = anyAttr || atNode_[k] != 0;
  }
  if (n.firstChild() != nullptr) {
    // What the node takes for its children; below a node that takes every
    // text node, deep-text chains need not be tried.
    child = parent & kTakeTextBelow;
    if (!plan_.text.empty() && matches(plan_.text, n, parent)) child |= kTakeTextChildren;
    if ((child & kTakeTextBelow) == 0 && !plan_.deepText.empty() && matches(plan_.deepText, n, parent)) {
      child |= kTakeTextBelow;
    }
    if (plan_.anyFlags) child |= flagsOf(n, parent);
  }
  if (budget_.stopped()) return false;
  if (whole) out.push_back(Entry{&n, Entry::kWholeNode});
  if ((parent & kTakes) != 0 && n.kind() == NodeKind::Text && !isBlankText(n.data())) {
    out.push_back(Entry{&n, Entry::kText});
  }
  if (anyAttr)
    appendAttributeEntries(
        n, plan_.attrNames, [&](size_t k) { return atNode_[k] != 0; }, out);
  return true;
}

template <typename Left>
inline void WalkSource::passLeaf(const DocNode& n, Left left) {
  node_ = document::nextAfterSubtree(&n, &root_, left);
  // Children of the root other than elements are not searched.
  if (node_ != nullptr && node_->parent() == &root_) searched_ = node_->kind() == NodeKind::Element;
}

void WalkSource::flushAttributes(std::vector<Entry>& out) {
  if (matched_.empty()) return;
  for (const DocNode* n : matched_) readAttributesAhead(*n);
  // A lone type selector has the one attribute name.
  for (const DocNode* n : matched_)
    appendAttributeEntries(
        *n, plan_.attrNames, [](size_t) { return true; }, out);
  matched_.clear();
}

bool WalkSource::fillByTag(std::vector<Entry>& out, size_t until) {
  const document::TagId tag = plan_.lone->tag;
  const ExtractKind yield = plan_.chains[0].yield;
  // The attribute values of the matches are taken a few matches at a time,
  // their attributes asked for first, so that the loads overlap.
  constexpr size_t kBatch = 32;
  bool done = true;
  while (node_ != nullptr) {
    if (out.size() + matched_.size() >= until || !budget_.spend()) {
      done = false;
      break;
    }
    const DocNode& n = *node_;
    readAhead(node_);
    const bool match = searched_ && n.isElement(tag);
    switch (yield) {
      case ExtractKind::None:
        if (match) out.push_back(Entry{&n, Entry::kWholeNode});
        break;
      case ExtractKind::Attr:
        if (match && !n.attributes().empty()) {
          matched_.push_back(&n);
          if (matched_.size() == kBatch) flushAttributes(out);
        }
        break;
      case ExtractKind::Text:
        // The root is never a match, so the text beside it is not taken.
        if (n.kind() == NodeKind::Text && n.parent() != &root_ && n.parent()->isElement(tag) &&
            !isBlankText(n.data())) {
          out.push_back(Entry{&n, Entry::kText});
        }
        break;
      case ExtractKind::DeepText:
        if (n.kind() == NodeKind::Text && matchesOpen_ > 0 && !isBlankText(n.data())) {
          out.push_back(Entry{&n, Entry::kText});
        }
        break;
    }
    if (const DocNode* first = n.firstChild(); first != nullptr) {
      if (match) ++matchesOpen_;
      node_ = first;
      continue;
    }
    passLeaf(n, [&](const DocNode* left) {
      if (left != &root_ && left->isElement(tag)) --matchesOpen_;
    });
  }
  flushAttributes(out);
  return done;
}

bool WalkSource::fill(std::vector<Entry>& out, size_t until) {
  // A lone type selector from the tag table, whatever it yields: the walk
  // compares tag ids.
  if (plan_.lone != nullptr && plan_.lone->kind == TestKind::Tag && plan_.lone->tag != document::TagId::Unknown) {
    return fillByTag(out, until);
  }
  if (!started_ && !start()) return false;
  while (node_ != nullptr) {
    if (out.size() >= until || !budget_.spend()) return false;
    const DocNode& n = *node_;
    readAhead(node_);
    Frame child = 0;
    if (searched_) {
      // Attribute texts are read ahead only when the tests read them:
      // asking for them costs a load from every element's attribute list.
      if (plan_.readsAttributes && !n.attributes().empty()) readAheadText(n.attributes()[0].key());
      if (!offer(n, child, out)) return false;
    }
    ++number_;
    if (const DocNode* first = n.firstChild(); first != nullptr) {
      open_.push_back(child);
      node_ = first;
      continue;
    }
    passLeaf(n, [&](const DocNode*) { open_.pop_back(); });
  }
  return true;
}

}  // namespace selector
