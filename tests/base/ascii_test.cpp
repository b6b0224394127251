#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace base {
namespace {

// Every byte against the C library's classes in the "C" locale: bytes of
// 0x80 and above (negative as char) are in no class and never change.
TEST(Ascii, EveryByteAgainstTheCLocale) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool ascii = b < 0x80;
    SCOPED_TRACE(b);
    EXPECT_EQ(isAsciiUpper(c), ascii && std::isupper(b) != 0);
    EXPECT_EQ(isAsciiLower(c), ascii && std::islower(b) != 0);
    EXPECT_EQ(isAsciiAlpha(c), ascii && std::isalpha(b) != 0);
    EXPECT_EQ(isAsciiDigit(c), ascii && std::isdigit(b) != 0);
    EXPECT_EQ(isAsciiAlnum(c), ascii && std::isalnum(b) != 0);
    EXPECT_EQ(isHex(c), ascii && std::isxdigit(b) != 0);
    EXPECT_EQ(asciiLower(c), ascii ? static_cast<char>(std::tolower(b)) : c);
    // The HTML and CSS set lacks the vertical tab that isspace has.
    EXPECT_EQ(isHtmlSpace(c), ascii && std::isspace(b) != 0 && b != '\v');
    if (isHex(c)) {
      EXPECT_EQ(hexValue(c), std::stoi(std::string(1, c), nullptr, 16));
    } else {
      EXPECT_EQ(hexValue(c), -1);
    }
  }
}

TEST(Ascii, CaseOfTexts) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Content-Encoding", "content-encoding", true},
      {"TEXT/HTML", "text/html", true},
      {"gzip", "gzip ", false},
      {"\xc3\x89", "\xc3\xa9", false},  // only ASCII letters fold
      {"[", "{", false},                // 0x5B and 0x7B differ by 0x20 but are not letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_EQ(asciiLower(std::string_view("Ja_JP.UTF-8 \xc3\x89")), "ja_jp.utf-8 \xc3\x89");
  std::string s = "HTTPS://Example.ORG";
  asciiLowerInPlace(s);
  EXPECT_EQ(s, "https://example.org");
}

}  // namespace
}  // namespace base
