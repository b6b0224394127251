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

  // A new element named `name` in namespace `ns` with `attrs` (kept as
  // given, not copied), not linked anywhere.
  DocNode* createElement(std::string_view name, Ns ns, std::span<const NodeAttr> attrs);

  // Initialises `node` (storage provided by the caller, e.g. inside a larger
  // arena record) as an unlinked element; `tag` must be tagIdOf(name).
  void initElement(DocNode* node, std::string_view name, TagId tag, Ns ns, std::span<const NodeAttr> attrs);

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
  Arena& arena_;
  // The text node that merged last, with its buffer's capacity, so repeated
  // merges into the same node grow its buffer geometrically.
  DocNode* growNode_ = nullptr;
  size_t growCap_ = 0;
};

}  // namespace document
