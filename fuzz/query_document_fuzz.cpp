// queryDocument with a fuzzed selector over a fuzzed document: the input is
// the selector text, a 0xFF byte, then the document (no 0xFF byte: the whole
// input is the document and "*" the selector). The nodes found must belong
// to the tree, be in document order, each once, and never be the document;
// the search from the document's index must find the same nodes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/parse.hpp"
#include "selector/document_index.hpp"
#include "selector/search.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view selectorText = "*";
  std::string_view page = input;
  if (size_t cut = input.find('\xff'); cut != std::string_view::npos) {
    selectorText = input.substr(0, cut);
    page = input.substr(cut + 1);
  }
  auto doc = document::parseDocument(page);
  check(doc.has_value());
  const document::DocNode* root = doc.value()->root;

  std::unordered_map<const document::DocNode*, size_t> order;
  size_t i = 0;
  for (const document::DocNode* n = root; n != nullptr;) {
    order[n] = i++;
    n = document::nextInTree(n, root);
  }

  size_t last = 0;
  const std::vector<const document::DocNode*> found = selector::queryDocument(root, selectorText);
  for (const document::DocNode* n : found) {
    auto at = order.find(n);
    check(at != order.end() && at->second > last);
    last = at->second;
  }
  const auto index = selector::DocumentIndex::build(*root);
  check(selector::queryDocument(root, selectorText, index.get()) == found);
  return 0;
}
