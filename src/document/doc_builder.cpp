#include "document/doc_builder.hpp"

#include <cstring>

namespace document {

DocNode* DocBuilder::createNode(NodeKind kind, std::string_view data) {
  DocNode* n = arena_.make<DocNode>();
  n->kind = kind;
  n->data = data;
  return n;
}

void DocBuilder::initElement(DocNode* node, std::string_view name, std::string_view ns,
                             std::span<const NodeAttr> attrs) {
  new (node) DocNode{};
  node->kind = NodeKind::Element;
  node->data = name;
  node->ns = ns;
  node->attrs = attrs.data();
  node->attrCount = static_cast<uint32_t>(attrs.size());
}

void DocBuilder::append(DocNode* parent, DocNode* node) { insertBefore(parent, node, nullptr); }

void DocBuilder::insertBefore(DocNode* parent, DocNode* node, DocNode* ref) {
  node->parent = parent;
  node->nextSibling = ref;
  DocNode* prev = ref ? ref->prevSibling : parent->lastChild;
  node->prevSibling = prev;
  if (prev) prev->nextSibling = node; else parent->firstChild = node;
  if (ref) ref->prevSibling = node; else parent->lastChild = node;
}

void DocBuilder::insertText(DocNode* parent, DocNode* ref, std::string_view text) {
  if (text.empty()) return;
  DocNode* prev = ref ? ref->prevSibling : parent->lastChild;
  if (!prev || prev->kind != NodeKind::Text) {
    insertBefore(parent, createNode(NodeKind::Text, text), ref);
    return;
  }
  // Merge into the text node before the insertion place. The node that
  // merged last owns a buffer at least as large as its data; grow it by
  // doubling so a long run of merges stays linear.
  size_t need = prev->data.size() + text.size();
  if (prev == growNode_ && need <= growCap_) {
    char* buf = const_cast<char*>(prev->data.data());
    std::memcpy(buf + prev->data.size(), text.data(), text.size());
    prev->data = {buf, need};
    return;
  }
  size_t cap = need < 64 ? 64 : need * 2;
  char* buf = static_cast<char*>(arena_.allocate(cap, 1));
  std::memcpy(buf, prev->data.data(), prev->data.size());
  std::memcpy(buf + prev->data.size(), text.data(), text.size());
  prev->data = {buf, need};
  growNode_ = prev;
  growCap_ = cap;
}

void DocBuilder::detach(DocNode* node) {
  DocNode* parent = node->parent;
  if (!parent) return;
  if (node->prevSibling) node->prevSibling->nextSibling = node->nextSibling;
  else parent->firstChild = node->nextSibling;
  if (node->nextSibling) node->nextSibling->prevSibling = node->prevSibling;
  else parent->lastChild = node->prevSibling;
  node->parent = node->prevSibling = node->nextSibling = nullptr;
}

void DocBuilder::moveChildren(DocNode* from, DocNode* to) {
  DocNode* first = from->firstChild;
  if (!first) return;
  for (DocNode* c = first; c; c = c->nextSibling) c->parent = to;
  first->prevSibling = to->lastChild;
  if (to->lastChild) to->lastChild->nextSibling = first; else to->firstChild = first;
  to->lastChild = from->lastChild;
  from->firstChild = from->lastChild = nullptr;
}

void DocBuilder::addAttributes(DocNode* node, std::span<const NodeAttr> extra) {
  if (extra.empty()) return;
  size_t n = node->attrCount + extra.size();
  NodeAttr* a = arena_.makeArray<NodeAttr>(n);
  // An element without attributes has a null list: memcpy must not see it.
  if (node->attrCount > 0) std::memcpy(static_cast<void*>(a), node->attrs, sizeof(NodeAttr) * node->attrCount);
  std::memcpy(static_cast<void*>(a + node->attrCount), extra.data(), sizeof(NodeAttr) * extra.size());
  node->attrs = a;
  node->attrCount = static_cast<uint32_t>(n);
}

}  // namespace document
