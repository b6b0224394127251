#include "selector/query_document.hpp"

#include "selector/accepts.hpp"
#include "selector/compile.hpp"

namespace selector {

using document::DocNode;
using document::NodeKind;

std::vector<const DocNode*> queryDocument(const DocNode* root, const QueryGroup& group) {
  std::vector<const DocNode*> found;
  if (root == nullptr) return found;
  MatchContext context;
  if (root->parent == nullptr && MatchContext::usesTreeFacts(group)) {
    // Walk by number: the same pre-order, and each node comes with its number.
    const uint32_t count = context.numberTree(*root);
    for (uint32_t top = 1; top < count; top = context.subtreeEndOf(top)) {
      if (context.nodeAt(top).kind != NodeKind::Element) continue;
      for (uint32_t i = top; i < context.subtreeEndOf(top); ++i) {
        const DocNode& n = context.nodeAt(i);
        context.setSubject(n, i);
        if (accepts(group, n, context)) found.push_back(&n);
      }
    }
    return found;
  }
  for (const DocNode* top = root->firstChild; top != nullptr; top = top->nextSibling) {
    if (top->kind != NodeKind::Element) continue;
    // Pre-order walk of top's subtree; each node is visited once, so the
    // result holds no duplicates and is in document order.
    const DocNode* n = top;
    while (n != nullptr) {
      if (accepts(group, *n, context)) found.push_back(n);
      if (n->firstChild != nullptr) {
        n = n->firstChild;
        continue;
      }
      while (n != top && n->nextSibling == nullptr) n = n->parent;
      n = n == top ? nullptr : n->nextSibling;
    }
  }
  return found;
}

std::vector<const DocNode*> queryDocument(const DocNode* root, std::string_view text) {
  QueryResult compiled = compileQuery(text);
  if (!compiled.has_value()) return {};
  return queryDocument(root, compiled.value());
}

}  // namespace selector
