#include "document/tag.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace document {
namespace {

TEST(TagTest, NamesAreSortedAndFound) {
  for (uint32_t i = 1; i < kTagCount; ++i) {
    if (i > 1) {
      EXPECT_LT(kTagNames[i - 1], kTagNames[i]) << kTagNames[i];
    }
    EXPECT_EQ(tagIdOf(kTagNames[i]), static_cast<TagId>(i)) << kTagNames[i];
  }
}

TEST(TagTest, Lookup) {
  const struct {
    std::string_view name;
    TagId id;
  } kCases[] = {
      {"a", TagId::A},
      {"annotation-xml", TagId::AnnotationXml},
      {"foreignobject", TagId::Foreignobject},
      {"xmp", TagId::Xmp},
      {"", TagId::Unknown},
      {"DIV", TagId::Unknown},  // names arrive lowered
      {"search", TagId::Unknown},
      {"foreignObject", TagId::Unknown},
      {"zzz", TagId::Unknown},
      {"h7", TagId::Unknown},
  };
  for (const auto& c : kCases) EXPECT_EQ(tagIdOf(c.name), c.id) << c.name;
}

TEST(TagTest, Categories) {
  int special = 0;
  for (uint32_t i = 0; i < kTagCount; ++i) special += (kTagFlags[i] & kSpecial) ? 1 : 0;
  EXPECT_EQ(special, 82);
  const struct {
    TagId id;
    TagFlags has;
    TagFlags lacks;
  } kCases[] = {
      {TagId::P, kSpecial | kImpliedEnd | kClosesP, kFormatting},
      {TagId::Nobr, kFormatting, kSpecial},
      {TagId::Table, kSpecial | kDefaultScope | kTableScope | kBreakOut, kImpliedEnd},
      {TagId::Template, kSpecial | kDefaultScope | kTableScope, kFormatting},
      {TagId::Button, kSpecial | kButtonScope, kDefaultScope},
      {TagId::Ol, kSpecial | kListScope | kClosesP | kBreakOut, kDefaultScope},
      {TagId::Td, kSpecial | kDefaultScope | kImpliedEndThorough, kImpliedEnd},
      {TagId::Noscript, kSpecial | kRawText, kVoid},
      {TagId::Image, kVoid, kSpecial},
      {TagId::Font, kFormatting, kBreakOut},  // breaks out only with color, face or size
      {TagId::Select, kSpecial, kDefaultScope},
      {TagId::H3, kSpecial | kHeading | kClosesP | kBreakOut, 0},
  };
  for (const auto& c : kCases) {
    TagFlags f = kTagFlags[static_cast<uint32_t>(c.id)];
    EXPECT_EQ(f & c.has, c.has) << kTagNames[static_cast<uint32_t>(c.id)];
    EXPECT_EQ(f & c.lacks, 0u) << kTagNames[static_cast<uint32_t>(c.id)];
  }
}

}  // namespace
}  // namespace document
