#include "document/dom.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace document {
namespace {

// An attribute gives back exactly the parts it was made of, also when a part
// is too long for its compact form (the long texts are reserved in the
// arena, never touched).
TEST(NodeAttrTest, GivesBackItsParts) {
  Arena arena;
  const char* big = static_cast<const char*>(arena.allocate((size_t{1} << 32) + 1, 1));
  const struct {
    AttrNs ns;
    std::string_view nsName;
    std::string_view key;
    std::string_view value;
  } kCases[] = {
      {AttrNs::None, "", "class", "a b"},
      {AttrNs::Xlink, "xlink", "href", "#x"},
      {AttrNs::Xml, "xml", "lang", ""},
      {AttrNs::Xmlns, "xmlns", "xlink", "u"},
      {AttrNs::None, "", "", ""},
      {AttrNs::Xmlns, "xmlns", {big, (size_t{1} << 30) - 2}, "v"},  // the longest compact key
      {AttrNs::Xmlns, "xmlns", {big, (size_t{1} << 30) - 1}, "v"},
      {AttrNs::Xml, "xml", "k", {big, size_t{1} << 32}},
      {AttrNs::None, "", "k", {big, (size_t{1} << 32) - 1}},
  };
  for (const auto& c : kCases) {
    NodeAttr a = NodeAttr::make(c.ns, c.key, c.value, arena);
    EXPECT_EQ(a.ns(), c.nsName) << c.key.size();
    EXPECT_EQ(a.key().data(), c.key.data()) << c.key.size();
    EXPECT_EQ(a.key().size(), c.key.size());
    EXPECT_EQ(a.value().data(), c.value.data()) << c.value.size();
    EXPECT_EQ(a.value().size(), c.value.size());
  }
}

}  // namespace
}  // namespace document
