// compileQuery over arbitrary bytes, and every selector that compiles run
// over a small parsed page: neither may crash, hang or leak, and a match
// must be a node of the page outside the document node.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/parse.hpp"
#include "selector/compile.hpp"
#include "selector/query_document.hpp"

namespace {

constexpr std::string_view kPage =
    "<!DOCTYPE html><html lang=en-GB><head><title>T</title></head><body>"
    "<div id=a class='x y'><p>Hello <b>World</b></p><!-- c --><p lang=fr>Salut</p></div>"
    "<ul><li><a href='http://e.com'>1</a><li><a href=/x>2</a><li>3</ul>"
    "<fieldset disabled><legend><input></legend><input type=checkbox checked></fieldset>"
    "<svg viewBox='0 0 1 1'><foreignObject><p>in</p></foreignObject></svg></body></html>";

const document::Document& page() {
  static std::unique_ptr<document::Document> doc = std::move(document::parseDocument(kPage)).value();
  return *doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  selector::QueryResult compiled = selector::compileQuery(text);
  if (!compiled.has_value()) {
    if (compiled.error().message.empty()) __builtin_trap();
    return 0;
  }
  const document::Document& doc = page();
  for (const document::DocNode* n : selector::queryDocument(doc.root, compiled.value())) {
    if (n == nullptr || n == doc.root) __builtin_trap();
  }
  return 0;
}
