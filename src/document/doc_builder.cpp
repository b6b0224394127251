/*
 * Builds and rewires the node tree inside one arena: nodes are made unlinked, then joined, merged
 * or moved by updating parent, sibling and end-of-list links together. Each link is a distance
 * from the node that holds it, so it is always computed with that node's own linkTo and can't be
 * copied from one node to another. Insertion goes through insertBefore to link, while detach and
 * moveChildren patch the same links directly. Creating the document node also sets document_,
 * where linking records children of void-named elements.
 */
#include "document/doc_builder.hpp"

#include <cstring>
#include <new>

namespace document {

namespace {

// Unchecked cast: the node must be stored as a ParentNode, since a text or comment node has no
// child or attribute fields to write.
ParentNode* asParent(DocNode* n) { return static_cast<ParentNode*>(n); }

}  // namespace

// Keeps `data` as a view without copying it, so the bytes must live as long as the node.
inline TextNode* DocBuilder::newText(NodeKind kind, std::string_view data) {
  auto* n = new (arena_.allocate(sizeof(TextNode), alignof(TextNode))) TextNode(kind);
  n->setText(data, arena_);
  return n;
}

DocNode* DocBuilder::createNode(NodeKind kind, std::string_view data) {
  switch (kind) {
    case NodeKind::Text:
    case NodeKind::Comment: return newText(kind, data);
    case NodeKind::Element: return createElement(data, Ns::Html, {});
    case NodeKind::Document: {
      auto* n = new (arena_.allocate(sizeof(DocumentNode), alignof(DocumentNode))) DocumentNode();
      // The ParentNode constructor marks every node as an element, so the kind is overwritten
      // here.
      n->kind_ = kind;
      document_ = n;
      return n;
    }
    case NodeKind::Doctype: {
      auto* n = new (arena_.allocate(sizeof(ParentNode), alignof(ParentNode))) ParentNode();
      n->kind_ = kind;
      if (!data.empty()) n->name_ = n->linkTo(makeName(data));
      return n;
    }
  }
  return nullptr;
}

// Copies the attribute array into the arena, so the caller may reuse its own; the key and value
// texts are still only views.
DocNode* DocBuilder::createElement(std::string_view name, Ns ns, std::span<const NodeAttr> attrs) {
  auto* n = new (arena_.allocate(sizeof(ParentNode), alignof(ParentNode))) ParentNode();
  NodeAttr* copy = nullptr;
  if (!attrs.empty()) {
    copy = arena_.makeArray<NodeAttr>(attrs.size());
    std::memcpy(static_cast<void*>(copy), attrs.data(), sizeof(NodeAttr) * attrs.size());
  }
  TagId tag = tagIdOf(name);
  // A name found in the tag table is stored as its id alone, and data() reads it back from the
  // table.
  initElement(n, tag != TagId::Unknown ? nullptr : makeName(name), tag, ns, {copy, attrs.size()});
  return n;
}

// Links are measured from the address of `node`, so it must already be in its final place.
void DocBuilder::initElement(ParentNode* node, const NodeName* name, TagId tag, Ns ns,
                             std::span<const NodeAttr> attrs) {
  node->kind_ = NodeKind::Element;
  node->ns_ = static_cast<uint8_t>(ns);
  node->tag_ = static_cast<uint16_t>(tag);
  node->name_ = node->linkTo(name);
  node->attrs_ = node->linkTo(attrs.data());
  node->attrCount_ = static_cast<uint32_t>(attrs.size());
}

void DocBuilder::setFirst(DocNode* parent, DocNode* node) {
  ParentNode* p = asParent(parent);
  p->first_ = p->linkTo(node);
}

void DocBuilder::setLast(DocNode* parent, DocNode* node) {
  ParentNode* p = asParent(parent);
  p->last_ = p->linkTo(node);
}

void DocBuilder::noteChildren(const DocNode* parent) {
  if (document_ != nullptr && hasTagFlags(parent->tag(), kWrittenVoid)) document_->hasChildOfVoidElement_ = true;
}

void DocBuilder::link(DocNode* parent, DocNode* node, DocNode* prev, DocNode* next) {
  noteChildren(parent);
  node->parent_ = node->linkTo(parent);
  node->prev_ = node->linkTo(prev);
  node->next_ = node->linkTo(next);
  if (prev) prev->next_ = prev->linkTo(node);
  else setFirst(parent, node);
  if (next) next->prev_ = next->linkTo(node);
  else setLast(parent, node);
}

void DocBuilder::append(DocNode* parent, DocNode* node) { insertBefore(parent, node, nullptr); }

void DocBuilder::insertBefore(DocNode* parent, DocNode* node, DocNode* ref) {
  // The previous sibling is read before link() changes the links around the insertion place.
  link(parent, node, ref ? ref->prevSibling() : parent->lastChild(), ref);
}

void DocBuilder::insertText(DocNode* parent, DocNode* ref, std::string_view text) {
  if (text.empty()) return;
  DocNode* before = ref ? ref->prevSibling() : parent->lastChild();
  if (!before || before->kind() != NodeKind::Text) {
    insertBefore(parent, newText(NodeKind::Text, text), ref);
    return;
  }
  // Merge into the text node before the insertion place. The node that
  // merged last owns a buffer at least as large as its data; grow it by
  // doubling so a long run of merges stays linear.
  auto* prev = static_cast<TextNode*>(before);
  std::string_view have = prev->text();
  size_t need = have.size() + text.size();
  // Only growNode_ is known to own spare room; any other node's text may be a view of the input,
  // which must not be written to.
  if (prev == growNode_ && need <= growCap_) {
    std::memcpy(const_cast<char*>(have.data()) + have.size(), text.data(), text.size());
    prev->setText({have.data(), need}, arena_);
    return;
  }
  // A 40-byte text joined by 30 bytes needs 70 and gets 140, so later merges copy just their own
  // bytes until the text would pass 140; 10 plus 5 bytes get the minimum of 64.
  size_t cap = need < 64 ? 64 : need * 2;
  char* buf = static_cast<char*>(arena_.allocate(cap, 1));
  std::memcpy(buf, have.data(), have.size());
  std::memcpy(buf + have.size(), text.data(), text.size());
  prev->setText({buf, need}, arena_);
  growNode_ = prev;
  growCap_ = cap;
}

// For an only child both neighbours are null, so the parent's first and last links both become
// empty. The node keeps its own children.
void DocBuilder::detach(DocNode* node) {
  DocNode* parent = node->parent();
  if (!parent) return;
  DocNode* prev = node->prevSibling();
  DocNode* next = node->nextSibling();
  if (prev) prev->next_ = prev->linkTo(next);
  else setFirst(parent, next);
  if (next) next->prev_ = next->linkTo(prev);
  else setLast(parent, prev);
  // Zero means no link; with the parent cleared, a second detach does nothing.
  node->parent_ = node->prev_ = node->next_ = 0;
}

void DocBuilder::moveChildren(DocNode* from, DocNode* to) {
  DocNode* first = from->firstChild();
  if (!first) return;
  DocNode* last = from->lastChild();
  noteChildren(to);
  // Sibling links inside the chain stay valid because no node changes address; only the parent
  // links and the joint with `to`'s old last child need rewriting.
  for (DocNode* c = first; c; c = c->nextSibling()) c->parent_ = c->linkTo(to);
  DocNode* toLast = to->lastChild();
  first->prev_ = first->linkTo(toLast);
  if (toLast) toLast->next_ = toLast->linkTo(first);
  else setFirst(to, first);
  setLast(to, last);
  setFirst(from, nullptr);
  setLast(from, nullptr);
}

void DocBuilder::addAttributes(DocNode* node, std::span<const NodeAttr> extra) {
  if (extra.empty()) return;
  std::span<const NodeAttr> have = node->attributes();
  size_t n = have.size() + extra.size();
  // Builds a new list, as the old one has no room to grow; 2 attributes plus 1 extra give an array
  // of 3. Equal keys are not filtered out here.
  NodeAttr* a = arena_.makeArray<NodeAttr>(n);
  // An element without attributes has a null list: memcpy must not see it.
  if (!have.empty()) std::memcpy(static_cast<void*>(a), have.data(), sizeof(NodeAttr) * have.size());
  std::memcpy(static_cast<void*>(a + have.size()), extra.data(), sizeof(NodeAttr) * extra.size());
  ParentNode* p = asParent(node);
  p->attrs_ = p->linkTo(a);
  p->attrCount_ = static_cast<uint32_t>(n);
}

}  // namespace document
