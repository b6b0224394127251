/*
 * Checks decoding of one character at a time, the flag for input that merely ends too early, and
 * encoding with replacement of impossible code points.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(DecodeUtf8, ValidAndInvalid) {
  struct Case {
    std::string_view text;
    char32_t cp;
    size_t len;
    bool valid;
  };
  // C3 A9 decodes as 3 * 64 + 0x29 = 0xE9. Every invalid input reports length 1, however many
  // bytes look related, so a caller moves on by a single byte.
  const Case cases[] = {
      {"a", 'a', 1, true},
      {"\xc3\xa9", 0xE9, 2, true},
      {"\xe6\x97\xa5", 0x65E5, 3, true},
      {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
      {"\xc0\xaf", 0xFFFD, 1, false},          // overlong
      {"\xed\xa0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
      {"\xe6\x97", 0xFFFD, 1, false},          // truncated
      {"\x80", 0xFFFD, 1, false},
      {"\xff", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    Utf8Char got = decodeUtf8(c.text, 0);
    EXPECT_EQ(got.codePoint, c.cp);
    EXPECT_EQ(got.length, c.len);
    EXPECT_EQ(got.valid, c.valid);
  }
}

TEST(DecodeUtf8, TruncatedOnlyWhenMoreBytesCouldComplete) {
  struct Case {
    std::string_view text;
    bool truncated;
  };
  // E0 80, F4 90 and ED A0 are short too, but their second byte already rules out a valid
  // character, so waiting for more input would not help.
  const Case cases[] = {
      {"\xe6\x97", true}, {"\xf0\x9f\x98", true}, {"\xc3", true},      {"\xe6\x97\xa5", false},
      {"\xe6(", false},   {"\xe0\x80", false},    {"\xf4\x90", false}, {"\xed\xa0", false},
      {"\x80", false},    {"\xff", false},        {"a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.text, 0).truncated, c.truncated) << c.text;
}

TEST(EncodeUtf8, RoundTripAndReplacement) {
  for (char32_t cp : {U'a', U'\u00e9', U'\u65e5', U'\U0001F600'}) {
    std::string s;
    encodeUtf8(cp, s);
    EXPECT_EQ(decodeUtf8(s, 0).codePoint, cp);
  }
  // Both calls write to the same string, so this also shows that encodeUtf8 appends: a surrogate
  // and a value above U+10FFFF each add EF BF BD.
  std::string s;
  encodeUtf8(0xD800, s);
  encodeUtf8(0x110000, s);
  EXPECT_EQ(s, "\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace base
