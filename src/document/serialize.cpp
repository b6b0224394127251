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

void appendEndTag(std::string& out, const DocNode& el) {
  out.append("</");
  out.append(el.data());
  out.push_back('>');
}

// The steps of writing one node; a Position holds one of them.
enum WriterStep : uint32_t {
  // Looking through the tree for what makes writing fail (checkFirst).
  kCheck,
  // About to write `node`.
  kEnter,
  // Inside the value of attribute `attr`, `offset` bytes of it written.
  kAttrValue,
  // Inside a text or comment node's data, `offset` bytes of it written.
  kData,
  // `node` is written: its next sibling or its parent's end tag comes next.
  kLeave,
  kDone,
  // `node` is the void element with children that cannot be written.
  kFailed,
};

// Text and attribute values are written in runs of this many bytes, so a
// huge one is split between calls.
constexpr size_t kDataRun = 64 * 1024;

base::Error voidElementError(const DocNode& node) {
  return base::Error{base::formatMessage("html: void element <%s> has child nodes", {node.data()})};
}

// Appends attribute `a` up to its value (" ns:key=\"").
void appendAttrHead(std::string& out, const NodeAttr& a) {
  out.push_back(' ');
  if (!a.ns().empty()) {
    out.append(a.ns());
    out.push_back(':');
  }
  out.append(a.key());
  out.append("=\"");
}

// Appends the start tag of `el` from attribute `from` on (from 0: "<" and
// the name first), all but its end. Stops after the head of an attribute
// whose value is longer than `longValue` and returns its index; returns the
// number of attributes when all are written.
size_t appendAttributes(std::string& out, const DocNode& el, size_t from, size_t longValue) {
  if (from == 0) {
    out.push_back('<');
    out.append(el.data());
  }
  const std::span<const NodeAttr> attrs = el.attributes();
  for (size_t i = from; i < attrs.size(); ++i) {
    const NodeAttr& a = attrs[i];
    appendAttrHead(out, a);
    const std::string_view value = a.value();
    if (value.size() > longValue) return i;
    appendEscaped(out, value);
    out.push_back('"');
  }
  return attrs.size();
}

// Whether the text node `node` is written as it stands: a child of a raw
// text element (script, style and the like), unless it is the node being
// written itself.
bool writtenRaw(const DocNode& node, const DocNode* root) {
  const DocNode* parent = &node == root ? nullptr : node.parent();
  return parent != nullptr && parent->kind() == NodeKind::Element && hasTagFlags(parent->tag(), kWrittenRaw);
}

// The node written after `node` and everything below it, within `root`:
// its next sibling, or that of the nearest ancestor that has one; `leave`
// is called with each element climbed out of. Null once `root` is done, or
// when a plaintext element is climbed out of: nothing after it is written.
template <typename Leave>
const DocNode* nextToWrite(const DocNode* node, const DocNode* root, Leave leave) {
  for (;;) {
    if (node == root) return nullptr;
    if (node->nextSibling() != nullptr) return node->nextSibling();
    node = node->parent();
    if (node->kind() == NodeKind::Element) {
      if (node->tag() == TagId::Plaintext) return nullptr;
      leave(*node);
    }
  }
}

}  // namespace

OuterHtmlWriter::OuterHtmlWriter(const DocNode& root, bool checkFirst)
    : root_(&root), at_{checkFirst ? nullptr : &root, checkFirst ? kCheck : kEnter, 0, 0} {}

OuterHtmlWriter::OuterHtmlWriter(const DocNode& root, const Position& at) : root_(&root), at_(at) {}

// A node whose data is short is written in one step, start tag and
// attributes included; only a long text, comment or attribute value is
// split into runs. Everything it calls is inlined into it (flatten): this
// is also the writer of whole nodes for pipe mode, and as one function it
// is as quick as a plain walk.
[[gnu::flatten]] base::Result<bool> OuterHtmlWriter::write(std::string& out, size_t atLeast) {
  const size_t start = out.size();
  const DocNode* node = at_.node;
  uint32_t step = at_.step;
  uint32_t attr = at_.attr;
  size_t offset = at_.offset;
  auto keep = [&] { at_ = Position{node, step, attr, offset}; };
  // After the start tag's attributes: its end, then the first child, the
  // end tag or the stop after a plaintext element.
  auto endStartTag = [&] {
    if (hasTagFlags(node->tag(), kWrittenVoid)) {
      out.append("/>");
      step = kLeave;
      return;
    }
    out.push_back('>');
    const DocNode* first = node->firstChild();
    if (hasTagFlags(node->tag(), kWrittenExtraNewline) && first != nullptr && first->kind() == NodeKind::Text &&
        !first->data().empty() && first->data()[0] == '\n') {
      out.push_back('\n');
    }
    if (first != nullptr) {
      node = first;
      step = kEnter;
    } else if (node->tag() == TagId::Plaintext) {
      // Nothing after a plaintext element is written.
      step = kDone;
    } else {
      appendEndTag(out, *node);
      step = kLeave;
    }
  };
  // Writes the attributes from `attr` on, stopping inside one whose value
  // must be split, then the start tag's end.
  auto writeAttributes = [&] {
    const std::span<const NodeAttr> attrs = node->attributes();
    attr = static_cast<uint32_t>(appendAttributes(out, *node, attr, kDataRun));
    if (attr < attrs.size()) {
      offset = 0;
      step = kAttrValue;
      return;
    }
    endStartTag();
  };
  // Writes a text or comment node's data from `offset` on, one run at a
  // time, and the comment's end after the last run.
  auto writeData = [&] {
    const std::string_view data = node->data();
    const std::string_view run = data.substr(offset, kDataRun);
    if (node->kind() == NodeKind::Comment || writtenRaw(*node, root_)) {
      out.append(run);
    } else {
      appendEscaped(out, run);
    }
    offset += run.size();
    if (offset < data.size()) {
      step = kData;
      return;
    }
    if (node->kind() == NodeKind::Comment) out.append("-->");
    step = kLeave;
  };
  // The steps are tested most common first: a node is entered, then left.
  for (;;) {
    if (step == kEnter) {
      if (out.size() - start >= atLeast) {
        keep();
        return false;
      }
      switch (node->kind()) {
        case NodeKind::Text: {
          const std::string_view data = node->data();
          offset = 0;
          if (data.size() > kDataRun) {
            writeData();
          } else if (writtenRaw(*node, root_)) {
            out.append(data);
            step = kLeave;
          } else {
            appendEscaped(out, data);
            step = kLeave;
          }
          break;
        }
        case NodeKind::Comment:
          out.append("<!--");
          offset = 0;
          writeData();
          break;
        case NodeKind::Doctype:
          out.append("<!DOCTYPE ");
          out.append(node->data());
          out.push_back('>');
          step = kLeave;
          break;
        case NodeKind::Document:
          if (node->firstChild() != nullptr) {
            node = node->firstChild();
          } else {
            step = kLeave;
          }
          break;
        case NodeKind::Element:
          if (node->firstChild() != nullptr && hasTagFlags(node->tag(), kWrittenVoid)) {
            step = kFailed;
            keep();
            return voidElementError(*node);
          }
          attr = 0;
          writeAttributes();
          break;
      }
    } else if (step == kData || step == kAttrValue) {
      if (out.size() - start >= atLeast) {
        keep();
        return false;
      }
      if (step == kData) {
        writeData();
        continue;
      }
      const std::string_view value = node->attributes()[attr].value();
      const std::string_view run = value.substr(offset, kDataRun);
      appendEscaped(out, run);
      offset += run.size();
      if (offset >= value.size()) {
        out.push_back('"');
        ++attr;
        writeAttributes();
      }
    } else if (step == kCheck) {
      // The same walk as writing, with nothing written: it fails where
      // writing would, and stops where writing stops, after a plaintext
      // element.
      if (node == nullptr) node = root_;
      bool finished = false;
      for (size_t budget = std::max<size_t>(atLeast / 16, 1024); budget > 0 && !finished; --budget) {
        const DocNode* first = node->firstChild();
        if (node->kind() == NodeKind::Element) {
          if (first != nullptr && hasTagFlags(node->tag(), kWrittenVoid)) {
            step = kFailed;
            keep();
            return voidElementError(*node);
          }
          if (first == nullptr && node->tag() == TagId::Plaintext) finished = true;
        }
        if (finished) break;
        if (first != nullptr) {
          node = first;
          continue;
        }
        const DocNode* next = nextToWrite(node, root_, [](const DocNode&) {});
        if (next == nullptr) {
          finished = true;
        } else {
          node = next;
        }
      }
      if (!finished) {
        keep();
        return false;
      }
      node = root_;
      step = kEnter;
    } else if (step != kLeave) {
      keep();
      if (step == kFailed) return voidElementError(*node);
      return true;
    }
    // A node written is left at once: its next sibling, or its parent's
    // end tag.
    if (step == kLeave) {
      node = nextToWrite(node, root_, [&](const DocNode& left) { appendEndTag(out, left); });
      step = node == nullptr ? kDone : kEnter;
    }
  }
}

base::Result<void> appendOuterHtml(const DocNode& root, std::string& out) {
  const size_t startSize = out.size();
  const base::Result<bool> written = OuterHtmlWriter(root).write(out, SIZE_MAX);
  if (written) return {};
  out.resize(startSize);
  return written.error();
}

bool hasChildOfVoidElement(const DocNode& root) {
  if (root.kind() == NodeKind::Document) return root.hasChildOfVoidElement();
  for (const DocNode* node = &root; node != nullptr; node = nextInTree(node, &root)) {
    if (node->firstChild() != nullptr && hasTagFlags(node->tag(), kWrittenVoid)) return true;
  }
  return false;
}

base::Result<void> appendOuterHtml(const DocNode& root, std::string& out, size_t flushAt,
                                   const std::function<void(std::string&)>& flush) {
  size_t startSize = out.size();
  OuterHtmlWriter writer(root);
  for (;;) {
    if (out.size() >= flushAt) {
      flush(out);
      startSize = 0;
    }
    const base::Result<bool> written = writer.write(out, flushAt == SIZE_MAX ? SIZE_MAX : flushAt - out.size());
    if (!written) {
      out.resize(std::min(startSize, out.size()));
      return written.error();
    }
    if (written.value()) return {};
  }
}

base::Result<std::string> serializeNode(const DocNode& node) {
  std::string out;
  base::Result<void> r = appendOuterHtml(node, out);
  if (!r) return r.error();
  return out;
}

}  // namespace document
