/*
 * Turns a DOM subtree back into HTML text. All writing goes through the flushing form of
 * appendOuterHtml, which walks the tree by its links without recursion, appends start tags on the
 * way down and end tags on the way up, and picks each element's form from its tag flags. A void
 * element with children stops the walk with an error; hasChildOfVoidElement detects that case
 * beforehand, so a caller that flushes can check first.
 */
#include "document/serialize.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/format_message.hpp"
#include "document/byte_scan.hpp"

namespace document {
namespace {

// Appends `text` with the escape table applied, copying the runs between
// escaped bytes in one piece each.
void appendEscaped(std::string& out, std::string_view text) {
  // Everything before this index is already in out. For "a<b" the first pass appends "a" and the
  // escape and sets it to 2; the second finds nothing, appends "b" and returns.
  size_t copied = 0;
  for (;;) {
    size_t i = findAnyOf<'&', '\'', '<', '>', '"', '\r'>(text, copied);
    out.append(text.data() + copied, i - copied);
    if (i >= text.size()) return;
    switch (text[i]) {
      case '&': out.append("&amp;"); break;
      case '\'': out.append("&#39;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&#34;"); break;
      // Only CR is left here. Written raw, it would become LF when the output is parsed again.
      default: out.append("&#13;"); break;
    }
    copied = i + 1;
  }
}

void appendStartTag(std::string& out, const DocNode& el) {
  out.push_back('<');
  out.append(el.data());
  for (const NodeAttr& a : el.attributes()) {
    out.push_back(' ');
    if (!a.ns().empty()) {
      out.append(a.ns());
      out.push_back(':');
    }
    out.append(a.key());
    out.append("=\"");
    appendEscaped(out, a.value());
    out.push_back('"');
  }
}

void appendEndTag(std::string& out, const DocNode& el) {
  out.append("</");
  out.append(el.data());
  out.push_back('>');
}

}  // namespace

base::Result<void> appendOuterHtml(const DocNode& root, std::string& out) {
  // No string reaches SIZE_MAX bytes, so the callback never runs and a failure can restore out
  // fully.
  return appendOuterHtml(root, out, SIZE_MAX, [](std::string&) {});
}

bool hasChildOfVoidElement(const DocNode& root) {
  if (root.kind() == NodeKind::Document) return root.hasChildOfVoidElement();
  const DocNode* node = &root;
  for (;;) {
    if (node->firstChild() != nullptr && hasTagFlags(node->tag(), kWrittenVoid)) {
      return true;
    }
    if (node->firstChild() != nullptr) {
      node = node->firstChild();
      continue;
    }
    while (node != &root && node->nextSibling() == nullptr) node = node->parent();
    if (node == &root) return false;
    node = node->nextSibling();
  }
}

base::Result<void> appendOuterHtml(const DocNode& root, std::string& out, size_t flushAt,
                                   const std::function<void(std::string&)>& flush) {
  size_t startSize = out.size();
  const DocNode* node = &root;
  // Depth-first walk over first child, next sibling and parent links; `node`
  // is the node about to be written.
  for (;;) {
    if (out.size() >= flushAt) {
      flush(out);
      // The entry length means nothing once out was handed over, so a later failure cuts the
      // buffer to empty.
      startSize = 0;
    }
    bool descend = false;
    switch (node->kind()) {
      case NodeKind::Text: {
        // The root's parent is ignored, so a text node serialized by itself is escaped even when
        // it sits inside a script element.
        const DocNode* parent = node == &root ? nullptr : node->parent();
        if (parent != nullptr && parent->kind() == NodeKind::Element && hasTagFlags(parent->tag(), kWrittenRaw)) {
          out.append(node->data());
        } else {
          appendEscaped(out, node->data());
        }
        break;
      }
      case NodeKind::Comment:
        out.append("<!--");
        out.append(node->data());
        out.append("-->");
        break;
      case NodeKind::Doctype:
        out.append("<!DOCTYPE ");
        out.append(node->data());
        out.push_back('>');
        break;
      case NodeKind::Document: descend = node->firstChild() != nullptr; break;
      case NodeKind::Element: {
        if (hasTagFlags(node->tag(), kWrittenVoid)) {
          if (node->firstChild() != nullptr) {
            out.resize(std::min(startSize, out.size()));
            return base::Error{base::formatMessage("html: void element <%s> has child nodes", {node->data()})};
          }
          appendStartTag(out, *node);
          out.append("/>");
          break;
        }
        appendStartTag(out, *node);
        out.push_back('>');
        const DocNode* first = node->firstChild();
        // A pre whose text is LF and "x" gets two LFs after its start tag, so the one dropped in
        // parsing leaves the text intact.
        if (hasTagFlags(node->tag(), kWrittenExtraNewline) && first != nullptr &&
            first->kind() == NodeKind::Text && !first->data().empty() && first->data()[0] == '\n') {
          out.push_back('\n');
        }
        if (first != nullptr) {
          descend = true;
        } else if (node->tag() == TagId::Plaintext) {
          // Nothing after a plaintext element is written.
          return {};
        } else {
          appendEndTag(out, *node);
        }
        break;
      }
    }
    if (descend) {
      node = node->firstChild();
      continue;
    }
    // Climb until a next sibling is found, closing the elements left.
    for (;;) {
      // Tested before the sibling link, so that a root with siblings does not run on into them.
      if (node == &root) return {};
      if (node->nextSibling() != nullptr) {
        node = node->nextSibling();
        break;
      }
      node = node->parent();
      if (node->kind() == NodeKind::Element) {
        // The whole walk ends here, so the end tags of the plaintext element's ancestors are left
        // out too.
        if (node->tag() == TagId::Plaintext) return {};
        appendEndTag(out, *node);
      }
    }
  }
}

base::Result<std::string> serializeNode(const DocNode& node) {
  std::string out;
  base::Result<void> r = appendOuterHtml(node, out);
  if (!r) return r.error();
  return out;
}

}  // namespace document
