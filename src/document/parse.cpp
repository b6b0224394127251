#include "document/parse.hpp"

namespace document {

// Placeholder until the tree builder lands: an empty html, head and body.
base::Result<std::unique_ptr<Document>> parseDocument(std::string_view) {
  auto doc = std::make_unique<Document>();
  auto* root = doc->arena.make<DocNode>();
  root->kind = NodeKind::Document;
  auto append = [&](DocNode* parent, std::string_view name) {
    auto* n = doc->arena.make<DocNode>();
    n->kind = NodeKind::Element;
    n->data = name;
    n->parent = parent;
    n->prevSibling = parent->lastChild;
    if (parent->lastChild) parent->lastChild->nextSibling = n; else parent->firstChild = n;
    parent->lastChild = n;
    return n;
  };
  DocNode* html = append(root, "html");
  append(html, "head");
  append(html, "body");
  doc->root = root;
  return doc;
}

}  // namespace document
