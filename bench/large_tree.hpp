/*
 * Builds a document tree node by node in memory and shares one copy of it with its callers.
 * Strings are copied into the document's arena, and each node is appended to its parent as soon as
 * it is made, so the order of the calls is the document order. The tree grows from the document
 * node down, since a parent must exist before its children. The shared copy is handed out as const
 * and lives until the program ends.
 */
#pragma once
// A large generated tree (about 2 million nodes, 24 MB of markup when
// written out), built directly without the parser, so that the figures of
// the benchmarks that use it are the matcher's alone: 80,000 posts of a
// heading, two paragraphs and a list of links each.

#include <memory>
#include <string>
#include <string_view>

#include "document/doc_builder.hpp"
#include "document/dom.hpp"

namespace bench {

using document::DocNode;
using document::NodeAttr;
using document::NodeKind;

class TreeMaker {
 public:
  explicit TreeMaker(document::Document& doc) : doc_(doc) {}

  DocNode* node(DocNode* parent, NodeKind kind, std::string_view data) {
    return link(parent, builder_.createNode(kind, doc_.arena.copy(data)));
  }

  // Gives the element at most one attribute: an empty key means none, passed on as a null array of
  // length 0, while an empty value is still stored.
  DocNode* element(DocNode* parent, std::string_view tag, std::string_view key = {}, std::string_view value = {}) {
    NodeAttr* a = nullptr;
    if (!key.empty()) {
      a = doc_.arena.makeArray<NodeAttr>(1);
      a[0] = NodeAttr::make(document::AttrNs::None, doc_.arena.copy(key), doc_.arena.copy(value), doc_.arena);
    }
    return link(parent,
                builder_.createElement(doc_.arena.copy(tag), document::Ns::Html, {a, key.empty() ? 0u : 1u}));
  }

  DocNode* text(DocNode* parent, std::string_view data) { return node(parent, NodeKind::Text, data); }

 private:
  // A null parent leaves the node unattached, which is how the document node itself is made.
  DocNode* link(DocNode* parent, DocNode* n) {
    if (parent != nullptr) builder_.append(parent, n);
    return n;
  }

  // Must stay declared before builder_, whose initializer reads the arena through it.
  document::Document& doc_;
  document::DocBuilder builder_{doc_.arena};
};

inline std::unique_ptr<document::Document> makeLargeDocument() {
  auto doc = std::make_unique<document::Document>();
  TreeMaker m(*doc);
  doc->root = m.node(nullptr, NodeKind::Document, "");
  DocNode* html = m.element(doc->root, "html", "lang", "en");
  m.element(html, "head");
  DocNode* body = m.element(html, "body");
  // Each post adds 22 nodes, text and comment included, so the tree has 80,000 * 22 + 4 =
  // 1,760,004.
  for (int i = 0; i < 80000; ++i) {
    std::string n = std::to_string(i);
    DocNode* post = m.element(body, "div", "class", "post");
    m.text(post, "\n  ");
    m.text(m.element(post, "h2"), "Title number " + n);
    DocNode* p1 = m.element(post, "p");
    m.text(p1, "Some words about the weather and the ");
    m.text(m.element(p1, "b"), i % 50 == 0 ? "Privacy" : "news");
    m.text(p1, " of the day, written at length so that the page is as big as a real one.");
    DocNode* p2 = m.element(post, "p", "class", "meta");
    m.text(p2, "Posted by someone on a day in the year, filed under things.");
    DocNode* ul = m.element(post, "ul");
    for (int k = 0; k < 3; ++k) {
      DocNode* li = m.element(ul, "li");
      // Only the first link of every third post is absolute, which makes 26,667 of the 240,000
      // links.
      m.text(m.element(li, "a", "href", k == 0 && i % 3 == 0 ? "http://example.com/" + n : "/local/" + n), "link");
    }
    m.node(post, NodeKind::Comment, " end of post ");
  }
  return doc;
}

// The tree, made once.
inline const document::Document& largeDocument() {
  // Built on the first call, which therefore takes far longer than later ones.
  static std::unique_ptr<document::Document> doc = makeLargeDocument();
  return *doc;
}

}  // namespace bench
