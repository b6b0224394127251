#pragma once
// DocBuilder: the only code that writes node links. The tree builder's
// algorithms go through its few operations; nodes and strings live in the
// document's arena.

#include <cstddef>
#include <span>
#include <string_view>

#include "document/dom.hpp"

namespace document {

class DocBuilder {
 public:
  // Writes into `arena`, which must outlive every node made here.
  explicit DocBuilder(Arena& arena) : arena_(arena) {}
  DocBuilder(const DocBuilder&) = delete;
  DocBuilder& operator=(const DocBuilder&) = delete;

  // A new node of `kind` with `data`, not linked anywhere. `data` must stay
  // valid as long as the arena (a view into the input or into the arena).
  DocNode* createNode(NodeKind kind, std::string_view data);

  // A new element named `name` in namespace `ns` with a copy of `attrs`,
  // not linked anywhere.
  DocNode* createElement(std::string_view name, Ns ns, std::span<const NodeAttr> attrs);

  // Initialises `node` (storage in this builder's arena provided by the
  // caller, e.g. a larger record) as an unlinked element named by its tag
  // `tag` or, when that is not its name as written, by `name` (in the
  // arena, which the caller may share between elements; `tag` must then be
  // tagIdOf(name->text)). `attrs` must lie in the arena.
  void initElement(ParentNode* node, const NodeName* name, TagId tag, Ns ns, std::span<const NodeAttr> attrs);

  // A name kept in the arena, for initElement.
  const NodeName* makeName(std::string_view text) { return arena_.make<NodeName>(text); }

  // Appends `node` as the last child of `parent`. `node` must be unlinked.
  void append(DocNode* parent, DocNode* node);

  // Inserts `node` into `parent` just before its child `ref` (at the end
  // when `ref` is null). `node` must be unlinked.
  void insertBefore(DocNode* parent, DocNode* node, DocNode* ref);

  // Inserts `text` into `parent` before `ref` (at the end when null),
  // merging it into a text node directly before that place if there is one.
  // An empty text is not inserted.
  void insertText(DocNode* parent, DocNode* ref, std::string_view text);

  // Unlinks `node` from its parent; nothing happens when it has none.
  void detach(DocNode* node);

  // Moves every child of `from`, in order, to the end of `to`'s children.
  void moveChildren(DocNode* from, DocNode* to);

  // Replaces the attribute list of `node` by its current list followed by
  // `extra` (copied into the arena).
  void addAttributes(DocNode* node, std::span<const NodeAttr> extra);

  // Copies `s` into the arena.
  std::string_view copy(std::string_view s) { return arena_.copy(s); }

  // The arena written to.
  Arena& arena() { return arena_; }

 private:
  // Links `node` into `parent` between `prev` and `next` (either may be null).
  void link(DocNode* parent, DocNode* node, DocNode* prev, DocNode* next);
  TextNode* newText(NodeKind kind, std::string_view data);
  // Notes that `parent` gets children.
  void noteChildren(const DocNode* parent);
  static void setFirst(DocNode* parent, DocNode* node);
  static void setLast(DocNode* parent, DocNode* node);

  Arena& arena_;
  // The document node made last: it records whether a void element gets
  // children.
  DocumentNode* document_ = nullptr;
  // The text node that merged last, with its buffer's capacity, so repeated
  // merges into the same node grow its buffer geometrically.
  TextNode* growNode_ = nullptr;
  size_t growCap_ = 0;
};

}  // namespace document
