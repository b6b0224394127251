#pragma once
// The parsed document tree. Nodes and the strings they hold live in the
// arena of the Document that owns them; strings may also be views into the
// text that was parsed, which must outlive the Document. The tree is never
// changed after parsing.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "document/arena.hpp"

namespace document {

// What a node is.
enum class NodeKind : uint8_t { Text, Document, Element, Comment, Doctype };

// One attribute: namespace ("" or, on SVG and MathML elements, "xlink",
// "xml" or "xmlns"), key and value. On a doctype node the identifiers are
// stored as attributes "public" and "system".
struct NodeAttr {
  std::string_view ns;
  std::string_view key;
  std::string_view value;
};

// One node of the tree, with links to its parent, the two ends of its child
// list and its two siblings.
struct DocNode {
  DocNode* parent = nullptr;
  DocNode* firstChild = nullptr;
  DocNode* lastChild = nullptr;
  DocNode* prevSibling = nullptr;
  DocNode* nextSibling = nullptr;
  NodeKind kind = NodeKind::Text;
  // Element: its tag name; text: the text; comment: the comment text;
  // doctype: the doctype name; document: empty.
  std::string_view data;
  // Element: "" for HTML, "svg" or "math"; empty for every other kind.
  std::string_view ns;
  // Element: attributes in source order; doctype: its identifiers.
  const NodeAttr* attrs = nullptr;
  uint32_t attrCount = 0;

  // The attributes in order.
  std::span<const NodeAttr> attributes() const { return {attrs, attrCount}; }
  bool isElement() const { return kind == NodeKind::Element; }
  // Whether this is an element with tag name `name` (namespace not considered).
  bool isElement(std::string_view name) const { return kind == NodeKind::Element && data == name; }
};

// A parsed document: the arena that owns every node and string, and the
// document node. Not copyable: nodes point into the arena.
class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document node, the root of the tree.
  DocNode* root = nullptr;
  // Where nodes and decoded strings live.
  Arena arena;
};

}  // namespace document
