#pragma once
// The parsed document tree. Nodes and the strings they hold live in the
// arena of the Document that owns them; strings may also be views into the
// text that was parsed, which must outlive the Document. The tree is read
// through the accessors below; DocBuilder is the only code that writes it,
// and nothing changes it after parsing.
//
// Nodes are small: a node links to its neighbours by 32-bit offsets within
// its arena, a text or comment node takes 24 bytes and an element 36 plus
// its attributes.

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

// The namespace prefix of an attribute: none, or on SVG and MathML elements
// "xlink", "xml" or "xmlns".
enum class AttrNs : uint8_t { None, Xlink, Xml, Xmlns };

// One attribute: namespace ("" or, on SVG and MathML elements, "xlink",
// "xml" or "xmlns"), key and value. On a doctype node the identifiers are
// stored as attributes "public" and "system". The texts are views that stay
// valid as long as the tree.
class NodeAttr {
 public:
  NodeAttr() = default;
  // An attribute with these parts. The texts must stay valid as long as the
  // tree (views into the input, the arena or static storage); a key of 2^30
  // bytes or more, or a value of 2^32, is described in `arena` instead of in
  // the attribute itself.
  static NodeAttr make(AttrNs ns, std::string_view key, std::string_view value, Arena& arena);

  std::string_view ns() const;
  std::string_view key() const;
  std::string_view value() const;

 private:
  // The parts of an attribute too long for the compact form.
  struct Long {
    AttrNs ns;
    std::string_view key;
    std::string_view value;
  };
  static constexpr uint32_t kLong = ~0u;  // keyWord_ of an attribute kept as a Long
  static constexpr uint32_t kKeyMask = (1u << 30) - 1;

  const Long& asLong() const { return *reinterpret_cast<const Long*>(key_); }

  const char* key_ = nullptr;  // or the Long
  const char* value_ = nullptr;
  uint32_t keyWord_ = 0;  // the namespace in the top two bits, the key's length below
  uint32_t valueSize_ = 0;
};

inline NodeAttr NodeAttr::make(AttrNs ns, std::string_view key, std::string_view value, Arena& arena) {
  NodeAttr a;
  if (key.size() < kKeyMask && value.size() <= ~0u) {
    a.key_ = key.data();
    a.value_ = value.data();
    a.keyWord_ = static_cast<uint32_t>(ns) << 30 | static_cast<uint32_t>(key.size());
    a.valueSize_ = static_cast<uint32_t>(value.size());
  } else {
    a.key_ = reinterpret_cast<const char*>(arena.make<Long>(ns, key, value));
    a.keyWord_ = kLong;
  }
  return a;
}

inline std::string_view NodeAttr::ns() const {
  static constexpr std::string_view kNames[] = {"", "xlink", "xml", "xmlns"};
  AttrNs ns = keyWord_ == kLong ? asLong().ns : static_cast<AttrNs>(keyWord_ >> 30);
  return kNames[static_cast<uint8_t>(ns)];
}

inline std::string_view NodeAttr::key() const {
  if (keyWord_ == kLong) return asLong().key;
  return {key_, keyWord_ & kKeyMask};
}

inline std::string_view NodeAttr::value() const {
  if (keyWord_ == kLong) return asLong().value;
  return {value_, valueSize_};
}

// One node of the tree, with links to its parent, the two ends of its child
// list and its two siblings (null where there is none). Text and comment
// nodes never have children.
class DocNode {
 public:
  NodeKind kind() const { return kind_; }
  // Element: its tag name; text: the text; comment: the comment text;
  // doctype: the doctype name; document: empty.
  std::string_view data() const;
  // Element: its namespace; Html for every other kind.
  Ns ns() const { return isParentNode() ? static_cast<Ns>(ns_) : Ns::Html; }
  // Element: the id of its name, looked up by the name exactly as stored
  // and whatever the namespace (so an SVG element named "input" has
  // TagId::Input, and one named "foreignObject" has TagId::Unknown);
  // Unknown for names outside the table and for every other kind.
  TagId tag() const { return isParentNode() ? static_cast<TagId>(tag_) : TagId::Unknown; }
  // Element: attributes in source order; doctype: its identifiers; empty
  // for the other kinds.
  std::span<const NodeAttr> attributes() const;
  // Document node: whether some element of its tree has a void name (one
  // written as "<name .../>", kWrittenVoid) and children, which makes
  // writing that element fail; recorded while the tree is built. False for
  // every other kind.
  bool hasChildOfVoidElement() const;

  const DocNode* parent() const { return follow(parent_); }
  const DocNode* firstChild() const;
  const DocNode* lastChild() const;
  const DocNode* prevSibling() const { return follow(prev_); }
  const DocNode* nextSibling() const { return follow(next_); }
  DocNode* parent() { return follow(parent_); }
  DocNode* firstChild() { return const_cast<DocNode*>(std::as_const(*this).firstChild()); }
  DocNode* lastChild() { return const_cast<DocNode*>(std::as_const(*this).lastChild()); }
  DocNode* prevSibling() { return follow(prev_); }
  DocNode* nextSibling() { return follow(next_); }

  bool isElement() const { return kind_ == NodeKind::Element; }
  // Whether this is an element with tag name `name` (namespace not considered).
  bool isElement(std::string_view name) const { return kind_ == NodeKind::Element && data() == name; }
  // Whether this is an element whose name has the id `tag` (namespace not
  // considered).
  bool isElement(TagId tag) const { return kind_ == NodeKind::Element && tag_ == static_cast<uint16_t>(tag); }

 protected:
  explicit DocNode(NodeKind kind) : kind_(kind) {}

  // Whether the node is stored as a ParentNode (element, document, doctype)
  // rather than a TextNode (text, comment).
  bool isParentNode() const { return kind_ != NodeKind::Text && kind_ != NodeKind::Comment; }

  // A link: the distance from this node to another of the same arena in
  // units of kArenaAlign bytes, 0 for none.
  using Link = int32_t;
  DocNode* follow(Link link) const {
    if (link == 0) return nullptr;
    return reinterpret_cast<DocNode*>(reinterpret_cast<uintptr_t>(this) +
                                      static_cast<uintptr_t>(static_cast<intptr_t>(link) * kArenaAlign));
  }
  Link linkTo(const void* target) const {
    if (target == nullptr) return 0;
    auto distance = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this));
    return static_cast<Link>(distance / static_cast<intptr_t>(kArenaAlign));
  }

  NodeKind kind_;
  // Element, document, doctype: the namespace (an Ns) and the tag id (a
  // TagId). Text and comment: the length of the text, high byte in ns_, or
  // TextNode::kLong for a text kept out of line.
  uint8_t ns_ = 0;
  uint16_t tag_ = 0;

 private:
  friend class DocBuilder;

  Link parent_ = 0;
  Link prev_ = 0;
  Link next_ = 0;
};

// The storage of text and comment nodes: the text and, in the node's
// header, its length. A text of 2^24 - 1 bytes or more is kept as a view in
// the arena, which the node points to instead.
class TextNode : public DocNode {
 private:
  friend class DocNode;
  friend class DocBuilder;
  explicit TextNode(NodeKind kind) : DocNode(kind) {}

  static constexpr uint32_t kLong = (1u << 24) - 1;

  uint32_t shortSize() const { return static_cast<uint32_t>(ns_) << 16 | tag_; }
  void setShortSize(uint32_t size) {
    ns_ = static_cast<uint8_t>(size >> 16);
    tag_ = static_cast<uint16_t>(size);
  }
  std::string_view text() const {
    uint32_t size = shortSize();
    return size != kLong ? std::string_view(text_, size) : *reinterpret_cast<const std::string_view*>(text_);
  }
  // Makes the node's text `s`; a long text's view goes into `arena`.
  void setText(std::string_view s, Arena& arena) {
    if (s.size() < kLong) {
      text_ = s.data();
      setShortSize(static_cast<uint32_t>(s.size()));
    } else if (shortSize() == kLong) {
      *const_cast<std::string_view*>(reinterpret_cast<const std::string_view*>(text_)) = s;
    } else {
      text_ = reinterpret_cast<const char*>(arena.make<std::string_view>(s));
      setShortSize(kLong);
    }
  }

  const char* text_ = nullptr;  // or the view of a long text
};

// A name that is not in the tag table (or not as written there), kept once
// in the arena and shared by the nodes that have it.
struct NodeName {
  std::string_view text;
};

// The storage of elements, the document node and the doctype: the nodes
// that have a name, attributes or children. The tree builder extends it
// with its own state while parsing.
class ParentNode : public DocNode {
 public:
  ParentNode() : DocNode(NodeKind::Element) {}

 protected:
  // The namespace and tag id, read without asking the kind.
  Ns storedNs() const { return static_cast<Ns>(ns_); }
  TagId storedTag() const { return static_cast<TagId>(tag_); }
  // The node's name when it is not its tag's name in the table; null then.
  const NodeName* storedName() const { return reinterpret_cast<const NodeName*>(follow(name_)); }

 private:
  friend class DocNode;
  friend class DocBuilder;

  Link first_ = 0;
  Link last_ = 0;
  Link attrs_ = 0;
  uint32_t attrCount_ = 0;
  Link name_ = 0;  // to a NodeName; none for a name that the tag table holds
};

// The storage of the document node.
class DocumentNode : public ParentNode {
 private:
  friend class DocNode;
  friend class DocBuilder;

  bool hasChildOfVoidElement_ = false;
};

// The sizes the tree's memory use depends on.
static_assert(sizeof(NodeAttr) == 24);
static_assert(sizeof(TextNode) == 24);
static_assert(sizeof(ParentNode) == 36);

inline std::string_view DocNode::data() const {
  if (isParentNode()) {
    const NodeName* name = static_cast<const ParentNode*>(this)->storedName();
    return name != nullptr ? name->text : kTagNames[static_cast<uint32_t>(tag_)];
  }
  return static_cast<const TextNode*>(this)->text();
}

inline std::span<const NodeAttr> DocNode::attributes() const {
  if (!isParentNode()) return {};
  const auto* p = static_cast<const ParentNode*>(this);
  return {reinterpret_cast<const NodeAttr*>(follow(p->attrs_)), p->attrCount_};
}

inline bool DocNode::hasChildOfVoidElement() const {
  return kind_ == NodeKind::Document && static_cast<const DocumentNode*>(this)->hasChildOfVoidElement_;
}

inline const DocNode* DocNode::firstChild() const {
  return isParentNode() ? follow(static_cast<const ParentNode*>(this)->first_) : nullptr;
}

inline const DocNode* DocNode::lastChild() const {
  return isParentNode() ? follow(static_cast<const ParentNode*>(this)->last_) : nullptr;
}

// Walking a subtree in document order (a node, then the subtree of each of
// its children in order) without recursion. `top` is the subtree's root and
// `n` is `top` or a node below it.
//
// The node after n's own subtree: n's next sibling, else the next sibling
// of its nearest ancestor that has one, never going above `top`; null when
// n's subtree ends top's. Calls leave(a) for every ancestor `a` whose
// subtree ends with n's, nearest first, `top` included when the walk ends,
// so that a walk can close what it opened on the way down.
template <typename Leave>
const DocNode* nextAfterSubtree(const DocNode* n, const DocNode* top, Leave leave) {
  while (n != top && n->nextSibling() == nullptr) {
    n = n->parent();
    leave(n);
  }
  return n == top ? nullptr : n->nextSibling();
}

inline const DocNode* nextAfterSubtree(const DocNode* n, const DocNode* top) {
  return nextAfterSubtree(n, top, [](const DocNode*) {});
}

// The node after `n` in document order within top's subtree: its first
// child, else nextAfterSubtree(n, top); null after the last.
inline const DocNode* nextInTree(const DocNode* n, const DocNode* top) {
  const DocNode* child = n->firstChild();
  return child != nullptr ? child : nextAfterSubtree(n, top);
}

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
