#pragma once
// The parsed document tree. Nodes and the strings they hold live in the
// arena of the Document that owns them; strings may also be views into the
// text that was parsed, which must outlive the Document. The tree is read
// through the accessors below; DocBuilder is the only code that writes it,
// and nothing changes it after parsing.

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
// stored as attributes "public" and "system". The texts are views that stay
// valid as long as the tree.
class NodeAttr {
 public:
  NodeAttr() = default;
  NodeAttr(std::string_view key, std::string_view value) : key_(key), value_(value) {}
  NodeAttr(std::string_view ns, std::string_view key, std::string_view value)
      : ns_(ns), key_(key), value_(value) {}

  std::string_view ns() const { return ns_; }
  std::string_view key() const { return key_; }
  std::string_view value() const { return value_; }

 private:
  std::string_view ns_;
  std::string_view key_;
  std::string_view value_;
};

// One node of the tree, with links to its parent, the two ends of its child
// list and its two siblings (null where there is none).
class DocNode {
 public:
  NodeKind kind() const { return kind_; }
  // Element: its tag name; text: the text; comment: the comment text;
  // doctype: the doctype name; document: empty.
  std::string_view data() const { return data_; }
  // Element: "" for HTML, "svg" or "math"; empty for every other kind.
  std::string_view ns() const { return ns_; }
  // Element: attributes in source order; doctype: its identifiers; empty
  // for the other kinds.
  std::span<const NodeAttr> attributes() const { return {attrs_, attrCount_}; }

  const DocNode* parent() const { return parent_; }
  const DocNode* firstChild() const { return firstChild_; }
  const DocNode* lastChild() const { return lastChild_; }
  const DocNode* prevSibling() const { return prevSibling_; }
  const DocNode* nextSibling() const { return nextSibling_; }
  DocNode* parent() { return parent_; }
  DocNode* firstChild() { return firstChild_; }
  DocNode* lastChild() { return lastChild_; }
  DocNode* prevSibling() { return prevSibling_; }
  DocNode* nextSibling() { return nextSibling_; }

  bool isElement() const { return kind_ == NodeKind::Element; }
  // Whether this is an element with tag name `name` (namespace not considered).
  bool isElement(std::string_view name) const { return kind_ == NodeKind::Element && data_ == name; }

 private:
  friend class DocBuilder;

  DocNode* parent_ = nullptr;
  DocNode* firstChild_ = nullptr;
  DocNode* lastChild_ = nullptr;
  DocNode* prevSibling_ = nullptr;
  DocNode* nextSibling_ = nullptr;
  NodeKind kind_ = NodeKind::Text;
  std::string_view data_;
  std::string_view ns_;
  const NodeAttr* attrs_ = nullptr;
  uint32_t attrCount_ = 0;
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
