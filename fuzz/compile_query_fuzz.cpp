// compileQuery over arbitrary bytes: it must answer without crashing, give
// the same answer twice, and a compiled group must run over a small document
// returning nodes in document order, each once, and entries ("::text",
// "::attr(NAME)") in document order, each once, each a part of its node; a
// Search taken in small steps, from the tree or its index, and stopped on
// the way, gives the same entries.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/parse.hpp"
#include "selector/compile.hpp"
#include "selector/document_index.hpp"
#include "selector/search.hpp"

namespace {

// Traps in every build type, where assert would vanish under NDEBUG.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr std::string_view kPage =
    "<!DOCTYPE html><html lang=en><head><title>T</title></head><body>"
    "<div id=a class='x y'><p>one <b>two</b> three</p><!-- c --><p lang=en-GB>4</p>"
    "<ul><li>1<li>2<li class=x>3</ul><input type=text disabled><a href=/x>link</a>"
    "<svg viewBox='0 0 1 1'><circle r=1/></svg><table><tr><td>5</td></tr></table></div>"
    "<span></span>text</body></html>";

struct Page {
  std::unique_ptr<document::Document> doc;
  std::unique_ptr<const selector::DocumentIndex> index;
  std::unordered_map<const document::DocNode*, size_t> order;
};

const Page& page() {
  static Page p = [] {
    Page made;
    made.doc = std::move(document::parseDocument(kPage).value());
    made.index = selector::DocumentIndex::build(*made.doc->root);
    size_t i = 0;
    const document::DocNode* root = made.doc->root;
    for (const document::DocNode* n = root; n != nullptr;) {
      made.order[n] = i++;
      n = document::nextInTree(n, root);
    }
    return made;
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  selector::QueryResult first = selector::compileQuery(text);
  selector::QueryResult second = selector::compileQuery(text);
  check(first.has_value() == second.has_value());
  if (!first) {
    check(!first.error().message.empty());
    check(first.error().message == second.error().message);
    return 0;
  }
  const Page& p = page();
  auto found = selector::queryDocument(p.doc->root, first.value());
  size_t last = 0;
  for (const document::DocNode* n : found) {
    auto at = p.order.find(n);
    check(at != p.order.end() && at->second > last);
    last = at->second;
  }
  const selector::QueryItems items = selector::queryItems(p.doc->root, std::move(first.value()));
  check(items.parts.empty() || items.parts.size() == items.size());
  last = 0;
  // Parts of one node come in the order whole node, text, attributes.
  uint64_t lastPart = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const document::DocNode* n = items.nodes[i];
    auto at = p.order.find(n);
    check(at != p.order.end() && at->second >= last);
    const uint32_t part = items.part(i);
    const uint64_t rank = part == selector::QueryItems::kWholeNode ? 0
                          : part == selector::QueryItems::kText    ? 1
                                                                   : 2 + uint64_t{part};
    check(part >= selector::QueryItems::kText ||
          (n->kind() == document::NodeKind::Element && part < n->attributes().size()));
    check(part != selector::QueryItems::kText || n->kind() == document::NodeKind::Text);
    check(at->second > last || rank > lastPart);
    last = at->second;
    lastPart = rank;
  }
  for (const selector::DocumentIndex* index :
       {static_cast<const selector::DocumentIndex*>(nullptr), p.index.get()}) {
    selector::Search search(p.doc->root, text, index);
    // Stopped at two of its looks at the flag, wherever they fall.
    std::atomic<bool> stop{false};
    int looks = 0;
    search.onStopCheck([&](uint64_t) {
      ++looks;
      stop = looks == 2 || looks == 5;
    });
    std::vector<selector::Entry> got;
    while (!search.advance(got, 3, &stop)) stop = false;
    check(got.size() == items.size());
    for (size_t i = 0; i < got.size(); ++i) check(got[i] == items.entry(i));
  }
  return 0;
}
