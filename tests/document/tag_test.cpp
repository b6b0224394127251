/*
 * Checks the tag name table, the lookup from name to id, and the flags stored per tag. Names, ids
 * and flags share one index, so the table order, the enum values and the flag array have to move
 * together when a tag is added. The tests check that link in both directions and then pin category
 * sizes and selected flags.
 */
#include "document/tag.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace document {
namespace {

// Index 0 is left out, so the first comparison of neighbours is between 1 and 2. Strict order
// between neighbours also rules out duplicate names.
TEST(TagTest, NamesAreSortedAndFound) {
  for (uint32_t i = 1; i < kTagCount; ++i) {
    if (i > 1) {
      EXPECT_LT(kTagNames[i - 1], kTagNames[i]) << kTagNames[i];
    }
    EXPECT_EQ(tagIdOf(kTagNames[i]), static_cast<TagId>(i)) << kTagNames[i];
  }
}

// The lookup is exact: no case folding, no prefixes. The last row needs an explicit length,
// because a plain literal would end at the NUL and find p.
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
      // Near misses of every length the lookup reads differently.
      {"b", TagId::B},
      {"bb", TagId::Unknown},
      {"noframe", TagId::Unknown},
      {"noframex", TagId::Unknown},
      {"xnoframes", TagId::Unknown},
      {"noframesx", TagId::Unknown},
      {"annotation-xmm", TagId::Unknown},
      {"annotation-xml-", TagId::Unknown},
      {"annotation-xml-x", TagId::Unknown},
      {"annotation-xml-xy", TagId::Unknown},
      {std::string_view("p\0", 2), TagId::Unknown},
  };
  for (const auto& c : kCases) EXPECT_EQ(tagIdOf(c.name), c.id) << c.name;
}

TEST(TagTest, Categories) {
  int special = 0;
  for (uint32_t i = 0; i < kTagCount; ++i) special += (kTagFlags[i] & kSpecial) ? 1 : 0;
  // Exact totals catch a flag set on one tag too many, which the selected rows below could miss. A
  // deliberate change to a category has to update its number here.
  EXPECT_EQ(special, 82);
  // The output format's void and raw names, and the tokenizer's switches.
  int voids = 0, raw = 0, switches = 0;
  for (uint32_t i = 0; i < kTagCount; ++i) {
    voids += (kTagFlags[i] & kWrittenVoid) ? 1 : 0;
    raw += (kTagFlags[i] & kWrittenRaw) ? 1 : 0;
    switches += (kTagFlags[i] & kSwitchesTokenizer) ? 1 : 0;
  }
  EXPECT_EQ(voids, 15);
  EXPECT_EQ(raw, 8);
  EXPECT_EQ(switches, 10);
  // Each row lists bits that must all be set and bits that must all be clear. Td, for example,
  // ends by implication only in the thorough set, so it has kImpliedEndThorough and lacks
  // kImpliedEnd.
  const struct {
    TagId id;
    TagFlags has;
    TagFlags lacks;
  } kCases[] = {
      {TagId::P, kSpecial | kImpliedEnd, kWrittenVoid},
      {TagId::Nobr, kBreakOut, kSpecial},
      {TagId::Table, kSpecial | kDefaultScope | kTableScope | kBreakOut, kImpliedEnd},
      {TagId::Template, kSpecial | kDefaultScope | kTableScope, kWrittenRaw},
      {TagId::Button, kSpecial | kButtonScope, kDefaultScope},
      {TagId::Ol, kSpecial | kListScope | kBreakOut, kDefaultScope},
      {TagId::Td, kSpecial | kDefaultScope | kImpliedEndThorough, kImpliedEnd},
      {TagId::Font, 0, kBreakOut},  // breaks out only with color, face or size
      {TagId::Select, kSpecial, kDefaultScope},
      {TagId::H3, kSpecial | kHeading | kBreakOut, 0},
      // The parser's lists and the output format's differ.
      {TagId::Noscript, kSpecial | kSwitchesTokenizer | kWrittenRaw, kWrittenVoid},
      {TagId::Textarea, kSwitchesTokenizer | kWrittenExtraNewline, kWrittenRaw},
      {TagId::Title, kSwitchesTokenizer, kWrittenRaw},
      {TagId::Plaintext, kSwitchesTokenizer | kWrittenRaw, 0},
      {TagId::Frame, kSpecial, kWrittenVoid},
      {TagId::Image, 0, kWrittenVoid},
      {TagId::Img, kWrittenVoid, kWrittenRaw},
      {TagId::Pre, kWrittenExtraNewline, kWrittenRaw},
  };
  for (const auto& c : kCases) {
    TagFlags f = kTagFlags[static_cast<uint32_t>(c.id)];
    // Comparing with the full mask demands every listed bit; a bare non-zero test would pass with
    // just one of them. A mask of 0 makes the check pass for any flags.
    EXPECT_EQ(f & c.has, c.has) << kTagNames[static_cast<uint32_t>(c.id)];
    EXPECT_EQ(f & c.lacks, 0u) << kTagNames[static_cast<uint32_t>(c.id)];
  }
}

}  // namespace
}  // namespace document
