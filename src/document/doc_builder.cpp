#include "document/doc_builder.hpp"

#include <cstring>

namespace document {

DocNode* DocBuilder::createNode(NodeKind kind, std::string_view data) {
  DocNode* n = arena_.make<DocNode>();
  n->kind_ = kind;
  n->data_ = data;
  return n;
}

DocNode* DocBuilder::createElement(std::string_view name, Ns ns, std::span<const NodeAttr> attrs) {
  DocNode* n = arena_.make<DocNode>();
  initElement(n, name, tagIdOf(name), ns, attrs);
  return n;
}

void DocBuilder::initElement(DocNode* node, std::string_view name, TagId tag, Ns ns,
                             std::span<const NodeAttr> attrs) {
  new (node) DocNode{};
  node->kind_ = NodeKind::Element;
  node->data_ = name;
  node->ns_ = ns;
  node->tag_ = tag;
  node->attrs_ = attrs.data();
  node->attrCount_ = static_cast<uint32_t>(attrs.size());
}

void DocBuilder::append(DocNode* parent, DocNode* node) { insertBefore(parent, node, nullptr); }

void DocBuilder::insertBefore(DocNode* parent, DocNode* node, DocNode* ref) {
  node->parent_ = parent;
  node->nextSibling_ = ref;
  DocNode* prev = ref ? ref->prevSibling_ : parent->lastChild_;
  node->prevSibling_ = prev;
  if (prev) prev->nextSibling_ = node; else parent->firstChild_ = node;
  if (ref) ref->prevSibling_ = node; else parent->lastChild_ = node;
}

void DocBuilder::insertText(DocNode* parent, DocNode* ref, std::string_view text) {
  if (text.empty()) return;
  DocNode* prev = ref ? ref->prevSibling_ : parent->lastChild_;
  if (!prev || prev->kind_ != NodeKind::Text) {
    insertBefore(parent, createNode(NodeKind::Text, text), ref);
    return;
  }
  // Merge into the text node before the insertion place. The node that
  // merged last owns a buffer at least as large as its data; grow it by
  // doubling so a long run of merges stays linear.
  size_t need = prev->data_.size() + text.size();
  if (prev == growNode_ && need <= growCap_) {
    char* buf = const_cast<char*>(prev->data_.data());
    std::memcpy(buf + prev->data_.size(), text.data(), text.size());
    prev->data_ = {buf, need};
    return;
  }
  size_t cap = need < 64 ? 64 : need * 2;
  char* buf = static_cast<char*>(arena_.allocate(cap, 1));
  std::memcpy(buf, prev->data_.data(), prev->data_.size());
  std::memcpy(buf + prev->data_.size(), text.data(), text.size());
  prev->data_ = {buf, need};
  growNode_ = prev;
  growCap_ = cap;
}

void DocBuilder::detach(DocNode* node) {
  DocNode* parent = node->parent_;
  if (!parent) return;
  if (node->prevSibling_) node->prevSibling_->nextSibling_ = node->nextSibling_;
  else parent->firstChild_ = node->nextSibling_;
  if (node->nextSibling_) node->nextSibling_->prevSibling_ = node->prevSibling_;
  else parent->lastChild_ = node->prevSibling_;
  node->parent_ = node->prevSibling_ = node->nextSibling_ = nullptr;
}

void DocBuilder::moveChildren(DocNode* from, DocNode* to) {
  DocNode* first = from->firstChild_;
  if (!first) return;
  for (DocNode* c = first; c; c = c->nextSibling_) c->parent_ = to;
  first->prevSibling_ = to->lastChild_;
  if (to->lastChild_) to->lastChild_->nextSibling_ = first; else to->firstChild_ = first;
  to->lastChild_ = from->lastChild_;
  from->firstChild_ = from->lastChild_ = nullptr;
}

void DocBuilder::addAttributes(DocNode* node, std::span<const NodeAttr> extra) {
  if (extra.empty()) return;
  size_t n = node->attrCount_ + extra.size();
  NodeAttr* a = arena_.makeArray<NodeAttr>(n);
  // An element without attributes has a null list: memcpy must not see it.
  if (node->attrCount_ > 0) std::memcpy(static_cast<void*>(a), node->attrs_, sizeof(NodeAttr) * node->attrCount_);
  std::memcpy(static_cast<void*>(a + node->attrCount_), extra.data(), sizeof(NodeAttr) * extra.size());
  node->attrs_ = a;
  node->attrCount_ = static_cast<uint32_t>(n);
}

}  // namespace document
