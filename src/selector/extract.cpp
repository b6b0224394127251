#include "selector/extract.hpp"

#include <span>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "selector/query_document.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

namespace {

// The matches of the chains of one kind, in document order, read along as
// the walk passes them.
struct MatchList {
  std::vector<const DocNode*> nodes;
  size_t next = 0;

  // Whether `n`, the node the walk is at, is the next match (and moves on).
  bool passes(const DocNode* n) {
    if (next == nodes.size() || nodes[next] != n) return false;
    ++next;
    return true;
  }
};

// The chains of one attribute name and their matches.
struct AttrList {
  std::string name;
  QueryGroup group;
  MatchList matches;
  bool atNode = false;  // whether the walk's node is one of the matches
};

// The chains of `group` sorted by what they yield.
struct SplitGroup {
  QueryGroup whole;
  QueryGroup text;
  QueryGroup deepText;
  std::vector<AttrList> attrs;
};

SplitGroup splitByExtraction(QueryGroup& group) {
  SplitGroup split;
  for (QueryChain& chain : group.chains) {
    switch (chain.extract) {
      case ExtractKind::None: split.whole.chains.push_back(std::move(chain)); break;
      case ExtractKind::Text: split.text.chains.push_back(std::move(chain)); break;
      case ExtractKind::DeepText: split.deepText.chains.push_back(std::move(chain)); break;
      case ExtractKind::Attr: {
        AttrList* list = nullptr;
        for (AttrList& a : split.attrs) {
          if (a.name == chain.attrName) list = &a;
        }
        if (list == nullptr) {
          list = &split.attrs.emplace_back();
          list->name = chain.attrName;
        }
        list->group.chains.push_back(std::move(chain));
        break;
      }
    }
  }
  return split;
}

std::vector<const DocNode*> matchesOf(const DocNode* root, const QueryGroup& group, const DocumentIndex* index) {
  if (group.chains.empty()) return {};
  return queryNodes(root, group, index).toVector();
}

// Indentation and line breaks between elements are no text worth an entry.
bool isBlankText(std::string_view data) {
  for (char c : data) {
    if (!base::isHtmlSpace(c)) return false;
  }
  return true;
}

// Bits of an open node in the walk: its text children are taken.
constexpr uint8_t kTakeTextChildren = 1;
// It or an ancestor matched a deep-text chain: every text node below is taken.
constexpr uint8_t kTakeTextBelow = 2;

void add(QueryItems& items, const DocNode* n, uint32_t part) {
  items.nodes.push_back(n);
  items.parts.push_back(part);
}

// Every list is in document order, so one pre-order walk below the root
// meets each match in turn and puts the entries of all lists in order. The
// walk also passes the root's children that queryDocument does not search
// (those that are not elements): they are in no list, and as the root is
// never a match no text beside them is taken.
void addInDocumentOrder(const DocNode* root, SplitGroup& split, MatchList& whole, MatchList& text,
                        MatchList& deepText, QueryItems& items) {
  std::vector<uint8_t> open{0};  // the bits of each open node, the root's at the bottom
  for (const DocNode* n = root->firstChild(); n != nullptr;) {
    if (whole.passes(n)) add(items, n, QueryItems::kWholeNode);
    if (n->kind() == NodeKind::Text && (open.back() & (kTakeTextChildren | kTakeTextBelow)) != 0 &&
        !isBlankText(n->data())) {
      add(items, n, QueryItems::kText);
    }
    // The lists are of different names, so an attribute is taken by one of
    // them at most and comes once.
    bool anyAttr = false;
    for (AttrList& a : split.attrs) {
      a.atNode = a.matches.passes(n);
      anyAttr = anyAttr || a.atNode;
    }
    std::span<const document::NodeAttr> attrs;
    if (anyAttr) attrs = n->attributes();
    for (uint32_t j = 0; j < attrs.size(); ++j) {
      for (const AttrList& a : split.attrs) {
        if (a.atNode && attrs[j].key() == a.name) add(items, n, j);
      }
    }
    if (n->firstChild() != nullptr) {
      uint8_t bits = open.back() & kTakeTextBelow;
      if (text.passes(n)) bits |= kTakeTextChildren;
      if (deepText.passes(n)) bits |= kTakeTextBelow;
      open.push_back(bits);
      n = n->firstChild();
      continue;
    }
    // A match without children takes no text, but is passed all the same.
    text.passes(n);
    deepText.passes(n);
    n = document::nextAfterSubtree(n, root, [&](const DocNode*) { open.pop_back(); });
  }
}

}  // namespace

QueryItems extractItems(const DocNode* root, QueryGroup group, const DocumentIndex* index) {
  QueryItems items;
  if (root == nullptr) return items;
  bool extracts = false;
  for (const QueryChain& chain : group.chains) extracts = extracts || chain.extract != ExtractKind::None;
  if (!extracts) {
    items.nodes = queryNodes(root, group, index).toVector();
    return items;
  }

  SplitGroup split = splitByExtraction(group);
  MatchList whole{matchesOf(root, split.whole, index)};
  MatchList text{matchesOf(root, split.text, index)};
  MatchList deepText{matchesOf(root, split.deepText, index)};
  for (AttrList& a : split.attrs) a.matches.nodes = matchesOf(root, a.group, index);
  // The values of one attribute name alone come in the order of its
  // matches, without a walk.
  if (split.attrs.size() == 1 && split.whole.chains.empty() && split.text.chains.empty() &&
      split.deepText.chains.empty()) {
    const AttrList& a = split.attrs[0];
    items.nodes.reserve(a.matches.nodes.size());
    items.parts.reserve(a.matches.nodes.size());
    for (const DocNode* n : a.matches.nodes) {
      const std::span<const document::NodeAttr> attrs = n->attributes();
      for (uint32_t j = 0; j < attrs.size(); ++j) {
        if (attrs[j].key() == a.name) add(items, n, j);
      }
    }
    return items;
  }
  addInDocumentOrder(root, split, whole, text, deepText, items);
  return items;
}

}  // namespace selector
