/*
 * Feeds character references to the decoder from a table of inputs and compares the returned flag,
 * the replacement text and the number of bytes consumed. Two further tests bypass the decoder: one
 * checks the code point mapping for numeric references in the C1 range, the other looks names up
 * directly in the entity table. A fault in those lookups can therefore be told apart from one in
 * the scanning around them.
 */
#include "document/char_ref.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "document/entities.hpp"

namespace document {
namespace {

constexpr RefContext kText = RefContext::Text;
constexpr RefContext kAttr = RefContext::Attribute;

struct Case {
  std::string_view input;  // starts with "&"
  RefContext context;
  std::string_view text;  // the replacement; "" when nothing is replaced
  size_t length;          // bytes replaced, counting the "&"
};

TEST(DecodeCharRef, References) {
  // Context decides what a bare name may do: "&notit;" gives the not sign in text, using the 4
  // bytes of "&not", but stays as written in an attribute. Digits end at the first character that
  // cannot belong to the number, so "&#6x" is code 6 over 3 bytes. The 23-digit reference must not
  // wrap round to some valid code, while sixteen hex digits that are mostly leading zeros still
  // give "A".
  static const Case kCases[] = {
      // Named: the whole run with its ";", case-sensitive.
      {"&amp;", kText, "&", 5},
      {"&AMP;x", kText, "&", 5},
      {"&aMp;", kText, "", 0},
      {"&notin;", kText, "\xE2\x88\x89", 7},
      {"&NotNestedGreaterGreater;", kText, "\xE2\xAA\xA2\xCC\xB8", 25},
      {"&nGt;", kText, "", 0},
      {"&nLt;", kAttr, "", 0},
      {"&nGtv;", kText, "\xE2\x89\xAB\xCC\xB8", 6},
      {"&Afr", kText, "", 0},
      {"&Afr;", kText, "\xF0\x9D\x94\x84", 5},
      {"&", kText, "", 0},
      {"& x", kText, "", 0},
      {"&;", kText, "", 0},
      {"&xyz;", kText, "", 0},
      // Legacy names: without ";", and as the longest prefix of the run outside attributes.
      {"&amp", kText, "&", 4},
      {"&copy2", kText, "\xC2\xA9", 5},
      {"&notit;", kText, "\xC2\xAC", 4},
      {"&ampx;", kText, "&", 4},
      {"&lt=", kText, "<", 3},
      {"&middotx", kText, "\xC2\xB7", 7},
      {"&b", kText, "", 0},
      // Attribute values: no prefix, and no bare name before "=".
      {"&amp", kAttr, "&", 4},
      {"&amp;=", kAttr, "&", 5},
      {"&amp=", kAttr, "", 0},
      {"&notit;", kAttr, "", 0},
      {"&ampx", kAttr, "", 0},
      {"&lt&", kAttr, "<", 3},
      // Numeric references.
      {"&#65;", kText, "A", 5},
      {"&#65", kText, "A", 4},
      {"&#6x", kText, "\x06", 3},
      {"&#x41;", kText, "A", 6},
      {"&#X41g", kText, "A", 5},
      {"&#xfFfD", kAttr, "\xEF\xBF\xBD", 7},
      {"&#0065;", kText, "A", 7},
      {"&#", kText, "", 0},
      {"&#;", kText, "", 0},
      {"&#x;", kText, "", 0},
      {"&#xg", kText, "", 0},
      {"&#a", kText, "", 0},
      {"&#0;", kText, "\xEF\xBF\xBD", 4},
      {"&#x0", kText, "\xEF\xBF\xBD", 4},
      {"&#13;", kText, "\r", 5},
      {"&#1;", kText, "\x01", 4},
      {"&#xD800;", kText, "\xEF\xBF\xBD", 8},
      {"&#xDFFF;", kText, "\xEF\xBF\xBD", 8},
      {"&#xFFFF;", kText, "\xEF\xBF\xBF", 8},
      {"&#x10FFFF;", kText, "\xF4\x8F\xBF\xBF", 10},
      {"&#x110000;", kText, "\xEF\xBF\xBD", 10},
      {"&#1114112;", kText, "\xEF\xBF\xBD", 10},
      {"&#99999999999999999999999;", kText, "\xEF\xBF\xBD", 26},
      {"&#x0000000000000041;", kText, "A", 20},
      {"&#128;", kText, "\xE2\x82\xAC", 6},
      {"&#x80;", kAttr, "\xE2\x82\xAC", 6},
      {"&#129;", kText, "\xC2\x81", 6},
      {"&#141;", kText, "\xC2\x8D", 6},
      {"&#150;", kText, "\xE2\x80\x93", 6},
      {"&#159;", kText, "\xC5\xB8", 6},
      {"&#160;", kText, "\xC2\xA0", 6},
  };
  for (const Case& c : kCases) {
    DecodedRef ref;
    bool replaced = decodeCharRef(c.input, 0, c.context, ref);
    // A length of 0 in the table marks a reference that must be left as it stands.
    EXPECT_EQ(replaced, c.length != 0) << c.input;
    // When only one side has a replacement, the check above has already reported it.
    if (replaced && c.length != 0) {
      EXPECT_EQ(ref.text(), c.text) << c.input;
      EXPECT_EQ(ref.length, c.length) << c.input;
    }
  }
}

TEST(DecodeCharRef, ReplacementTableCoversC1Range) {
  // 0x80-0x9F: five values stay themselves, the rest are mapped.
  int kept = 0;
  for (unsigned v = 0x80; v <= 0x9F; ++v) {
    if (numericRefCodePoint(v) == v) ++kept;
  }
  // The range holds 32 values, so 27 of them must change.
  EXPECT_EQ(kept, 5);
  EXPECT_EQ(numericRefCodePoint(0x8D), 0x8Du);
  EXPECT_EQ(numericRefCodePoint(0x9F), 0x178u);
}

TEST(NamedEntities, Table) {
  EXPECT_EQ(namedEntityCount(), 2229u);
  // Names are looked up without the "&", and the ";" counts as part of the name.
  ASSERT_NE(findNamedEntity("AElig"), nullptr);
  EXPECT_EQ(findNamedEntity("zwnj;")->text, "\xE2\x80\x8C");
  EXPECT_EQ(findNamedEntity("nGt;"), nullptr);
  EXPECT_EQ(findNamedEntity("bne;")->text, "=\xE2\x83\xA5");
  // The trailing "x" is not part of a legacy name, so the match is the six characters before it.
  EXPECT_EQ(findLegacyPrefix("frac12x")->name, "frac12");
  EXPECT_EQ(findLegacyPrefix("xyz"), nullptr);
}

}  // namespace
}  // namespace document
