#pragma once
// ASCII character classes and case mapping over bytes. Bytes of 0x80 and
// above are never letters, digits or whitespace here and are never changed,
// so these are safe on UTF-8 text.

#include <string>
#include <string_view>

namespace base {

constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiAlpha(char c) {
  const unsigned char folded = static_cast<unsigned char>(c) | 0x20;
  return folded >= 'a' && folded <= 'z';
}
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }

// The value of a hexadecimal digit (either case), or -1 for any other byte.
constexpr int hexValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `c` is a hexadecimal digit (either case).
constexpr bool isHex(char c) { return hexValue(c) >= 0; }

// Whitespace as HTML and CSS know it: tab, LF, FF, CR and space.
constexpr bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// `c` with A-Z mapped to a-z; every other byte unchanged.
constexpr char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c; }

// `text` with A-Z mapped to a-z.
inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// Maps A-Z to a-z in `text` itself.
inline void asciiLowerInPlace(std::string& text) {
  for (char& c : text) c = asciiLower(c);
}

// Whether `a` and `b` are equal when A-Z and a-z are taken as the same.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace base
