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
#include "document/tag.hpp"

namespace document {

// What a node is.
enum class NodeKind : uint8_t { Text, Document, Element, Comment, Doctype };

// An element's namespace: HTML, SVG or MathML.
enum class Ns : uint8_t { Html, Svg, Math };

// The namespace as the tree's model names it: "" for HTML, "svg", "math".
constexpr std::string_view nsName(Ns ns) {
  switch (ns) {
    case Ns::Html: return "";
    case Ns::Svg: return "svg";
    case Ns::Math: return "math";
  }
  return "";
}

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
  // Element: its namespace; Html for every other kind.
  Ns ns() const { return ns_; }
  // Element: the id of its name, looked up by the name exactly as stored
  // and whatever the namespace (so an SVG element named "input" has
  // TagId::Input, and one named "foreignObject" has TagId::Unknown);
  // Unknown for names outside the table and for every other kind.
  TagId tag() const { return tag_; }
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
  // Whether this is an element whose name has the id `tag` (namespace not
  // considered).
  bool isElement(TagId tag) const { return kind_ == NodeKind::Element && tag_ == tag; }

 private:
  friend class DocBuilder;

  DocNode* parent_ = nullptr;
  DocNode* firstChild_ = nullptr;
  DocNode* lastChild_ = nullptr;
  DocNode* prevSibling_ = nullptr;
  DocNode* nextSibling_ = nullptr;
  NodeKind kind_ = NodeKind::Text;
  Ns ns_ = Ns::Html;
  TagId tag_ = TagId::Unknown;
  uint32_t attrCount_ = 0;
  std::string_view data_;
  const NodeAttr* attrs_ = nullptr;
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
