/*
 * Builds a document from markup in a single pass, keeping the elements still open on a stack whose
 * bottom entry is the document node. Each new node goes under the top of the stack; start tags
 * push and end tags pop. Names, attributes and text are copied into the document's arena, so the
 * tree does not depend on the markup string or on the builder, which is gone once buildTree
 * returns.
 */
#include "support/mini_tree.hpp"

#include <vector>

#include "document/doc_builder.hpp"

namespace testing_support {

using document::DocNode;
using document::NodeAttr;
using document::NodeKind;

namespace {

class MiniBuilder {
 public:
  explicit MiniBuilder(document::Document& doc) : doc_(doc) {}

  void build(std::string_view m) {
    doc_.root = builder_.createNode(NodeKind::Document, {});
    open_.push_back(doc_.root);
    size_t i = 0;
    while (i < m.size()) {
      // Has to be tested before the doctype branch, since a comment also starts with "<!".
      if (m.substr(i, 4) == "<!--") {
        size_t end = m.find("-->", i + 4);
        if (end == std::string_view::npos) end = m.size();
        add(NodeKind::Comment, m.substr(i + 4, end - i - 4));
        // An unclosed comment runs to the end of the markup, where end + 3 would lie past it.
        i = std::min(m.size(), end + 3);
      } else if (m.substr(i, 2) == "<!") {
        size_t end = m.find('>', i);
        std::string_view body = m.substr(i + 2, end - i - 2);
        size_t space = body.find(' ');
        // Drops the first word: "DOCTYPE html" leaves "html" as the data, and a body without a
        // blank leaves it empty.
        add(NodeKind::Doctype, space == std::string_view::npos ? std::string_view() : body.substr(space + 1));
        i = end + 1;
      } else if (m.substr(i, 2) == "</") {
        size_t end = m.find('>', i);
        std::string_view name = m.substr(i + 2, end - i - 2);
        // Searches from the innermost element outwards and stops before index 0, so the document
        // node is never closed. With document, html, body and p open, "</body>" matches at k = 2
        // and leaves document and html, closing p too. An end tag that matches nothing is ignored.
        for (size_t k = open_.size(); k-- > 1;) {
          if (open_[k]->data() == name) {
            open_.resize(k);
            break;
          }
        }
        i = end + 1;
      } else if (m[i] == '<') {
        i = startTag(m, i + 1);
      } else {
        size_t end = m.find('<', i);
        if (end == std::string_view::npos) end = m.size();
        add(NodeKind::Text, decode(m.substr(i, end - i)));
        i = end;
      }
    }
  }

 private:
  static bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
  }

  // Takes the index just after "<" and returns the one just after ">".
  size_t startTag(std::string_view m, size_t i) {
    size_t s = i;
    while (i < m.size() && isNameChar(m[i])) ++i;
    std::string_view name = m.substr(s, i - s);
    std::vector<NodeAttr> attrs;
    bool selfClosing = false;
    while (i < m.size() && m[i] != '>') {
      if (m[i] == ' ') {
        ++i;
        continue;
      }
      // A slash counts as self-closing only where an attribute could start; within an unquoted
      // value it belongs to the value.
      if (m[i] == '/') {
        selfClosing = true;
        ++i;
        continue;
      }
      s = i;
      while (i < m.size() && m[i] != '=' && m[i] != ' ' && m[i] != '>') ++i;
      std::string_view key = doc_.arena.copy(m.substr(s, i - s));
      std::string_view value;
      if (i < m.size() && m[i] == '=') {
        ++i;
        if (m[i] == '"' || m[i] == '\'') {
          char q = m[i];
          size_t end = m.find(q, i + 1);
          value = decode(m.substr(i + 1, end - i - 1));
          i = end + 1;
        } else {
          s = i;
          while (i < m.size() && m[i] != ' ' && m[i] != '>') ++i;
          value = decode(m.substr(s, i - s));
        }
      }
      attrs.push_back(NodeAttr::make(document::AttrNs::None, key, value, doc_.arena));
    }
    // `attrs` is gone when this method returns, so the array handed to the element is made in the
    // arena.
    NodeAttr* stored = doc_.arena.makeArray<NodeAttr>(attrs.size());
    for (size_t k = 0; k < attrs.size(); ++k) stored[k] = attrs[k];
    DocNode* n = builder_.createElement(doc_.arena.copy(name), document::Ns::Html, {stored, attrs.size()});
    builder_.append(open_.back(), n);
    static constexpr std::string_view kVoid[] = {"br", "hr", "img", "input", "link", "meta"};
    bool isVoid = selfClosing;
    for (std::string_view v : kVoid) isVoid = isVoid || v == name;
    // A void or self-closed element is appended but not pushed, so what follows becomes its
    // sibling. The comparison is by exact case: "BR" would stay open.
    if (!isVoid) open_.push_back(n);
    return i + 1;
  }

  // Decodes in one pass without rescanning, so "&amp;lt;" gives "&lt;" and not "<". Other
  // references stay as written. The result is an arena copy because `out` is local.
  std::string_view decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      struct Ref {
        std::string_view name;
        std::string_view text;
      };
      static constexpr Ref kRefs[] = {{"&nbsp;", "\xC2\xA0"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
      bool done = false;
      for (const Ref& r : kRefs) {
        if (s.substr(i, r.name.size()) == r.name) {
          out += r.text;
          i += r.name.size();
          done = true;
          break;
        }
      }
      if (!done) out += s[i++];
    }
    return doc_.arena.copy(out);
  }

  void add(NodeKind kind, std::string_view data) {
    builder_.append(open_.back(), builder_.createNode(kind, doc_.arena.copy(data)));
  }

  document::Document& doc_;
  // Must stay declared after doc_, which its initializer uses.
  document::DocBuilder builder_{doc_.arena};
  std::vector<DocNode*> open_;
};

}  // namespace

std::unique_ptr<document::Document> buildTree(std::string_view markup) {
  auto doc = std::make_unique<document::Document>();
  MiniBuilder(*doc).build(markup);
  return doc;
}

std::string nodeLabel(const DocNode& node) {
  switch (node.kind()) {
    case NodeKind::Element: {
      std::string label(node.data());
      // Only the first id attribute is used, so an element p with id "a" gives "p#a".
      for (const NodeAttr& a : node.attributes()) {
        if (a.key() == "id") {
          label += "#";
          label += a.value();
          break;
        }
      }
      return label;
    }
    case NodeKind::Text: return "'" + std::string(node.data()) + "'";
    case NodeKind::Comment: return "<!--" + std::string(node.data()) + "-->";
    case NodeKind::Doctype: return "<!DOCTYPE " + std::string(node.data()) + ">";
    case NodeKind::Document: return "#document";
  }
  return "?";
}

}  // namespace testing_support
