#include "selector/text_fold.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace selector {
namespace {

struct LowerCase {
  std::string_view text;
  std::string_view lower;
};

const LowerCase kLowerCases[] = {
    {"ABC xyz", "abc xyz"},
    {"ÄRGER", "ärger"},
    {"İ", "i"},  // U+0130: the simple mapping, one code point
    {"ß", "ß"},
    {"ſ", "ſ"},  // long s has no lower-case mapping
    {"ΣΑΣ", "σασ"},
    {"\xE2\x84\xAA", "k"},  // Kelvin sign
    {"A\xFF"
     "B\xC3",
     "a\xFF"
     "b\xC3"},  // invalid bytes kept
};

TEST(TextFoldTest, LowerAndFold) {
  for (const LowerCase& c : kLowerCases) {
    EXPECT_EQ(toLower(c.text), c.lower) << c.text;
  }
  // U+0130 has no simple case folding in the default mode: it stays.
  EXPECT_EQ(toFolded("İ"), "İ");
  EXPECT_EQ(toFolded("ſ"), "s");
  EXPECT_EQ(toFolded("ΣΑΣ"), "σασ");
  EXPECT_EQ(toFolded("\xE2\x84\xAA"), "k");
  EXPECT_EQ(toFolded("A\xFF"), "a\xFF");
}

struct BlankCase {
  std::string_view text;
  bool blank;
};

const BlankCase kBlankCases[] = {
    {"", true},
    {" \t\r\n\f\v", true},
    {"\xC2\xA0", true},
    {"\xE3\x80\x80", true},
    {"\xE2\x80\xA8", true},
    {"\xC2\x85", true},
    {" x ", false},
    {"\xE2\x80\x8B", false},
    {"\xA0", false},
};

TEST(TextFoldTest, Blank) {
  for (const BlankCase& c : kBlankCases) {
    EXPECT_EQ(isBlank(c.text), c.blank) << c.text;
  }
}

// Long mixed texts: runs of ASCII of every length, around and between
// letters outside ASCII, map as letter by letter.
TEST(TextFoldTest, LongMixedTexts) {
  static const char* kPieces[] = {"A", "z", "@", "[", "`", "{", "Z", "a", "\x7F", "\xC3\x89"};
  static const char* kLower[] = {"a", "z", "@", "[", "`", "{", "z", "a", "\x7F", "\xC3\xA9"};
  uint32_t seed = 1;
  for (int length = 0; length < 700; length += 7) {
    std::string text;
    std::string lower;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Mostly ASCII, now and then an upper-case letter outside it.
      const size_t k = (seed >> 16) % 40 == 0 ? 9 : (seed >> 16) % 9;
      text += kPieces[k];
      lower += kLower[k];
    }
    EXPECT_EQ(toLower(text), lower) << text;
    EXPECT_EQ(toFolded(text), lower) << text;
  }
}

}  // namespace
}  // namespace selector
