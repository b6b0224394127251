// parseDocument over arbitrary bytes, then the outer HTML of every element
// (serializeNode and appendOuterHtml must agree), and the outer HTML of the
// html element parsed once more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/parse.hpp"
#include "document/serialize.hpp"

namespace {

// Serialising every element of a deep tree is quadratic; past this many
// output bytes only the html element is still serialised.
constexpr size_t kOutputBudget = size_t{8} << 20;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = document::parseDocument(text);
  check(doc.has_value() && doc.value()->root != nullptr);
  const document::DocNode* root = doc.value()->root;

  size_t spent = 0;
  std::string out = "prefix";
  const document::DocNode* html = nullptr;
  for (const document::DocNode* n = root->firstChild(); n != nullptr;) {
    check(n->parent() != nullptr);
    if (n->isElement() && spent < kOutputBudget) {
      if (html == nullptr && n->parent() == root) html = n;
      auto one = document::serializeNode(*n);
      size_t before = out.size();
      auto appended = document::appendOuterHtml(*n, out);
      check(one.has_value() == appended.has_value());
      if (one) {
        check(std::string_view(out).substr(before) == one.value());
        spent += one.value().size();
      } else {
        check(out.size() == before);
      }
      out.resize(6);
    }
    if (n->firstChild() != nullptr) {
      n = n->firstChild();
      continue;
    }
    while (n != nullptr && n->nextSibling() == nullptr) {
      n = n->parent();
      if (n == root) n = nullptr;
    }
    if (n != nullptr) n = n->nextSibling();
  }
  check(out == "prefix");

  if (html != nullptr) {
    auto again = document::serializeNode(*html);
    if (again) {
      auto reparsed = document::parseDocument(again.value());
      check(reparsed.has_value() && reparsed.value()->root != nullptr);
    }
  }
  return 0;
}
