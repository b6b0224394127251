#include "selector/text_fold.hpp"

#include <unicode/uchar.h>

#include <string.h>

#include <cstdint>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace selector {

namespace {

enum class Mapping { Lower, Fold };

// Maps one code point; ICU returns it unchanged when it has no mapping.
char32_t mapCodePoint(char32_t c, Mapping m) {
  switch (m) {
    case Mapping::Lower: return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    case Mapping::Fold: return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
  }
  return c;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight ASCII bytes with A to Z lower-cased. Each byte is below 0x80, so the
// sums below never carry into the next byte: a byte's top bit says whether
// it is at least 'A', or more than 'Z'.
uint64_t lowerAsciiWord(uint64_t word) {
  const uint64_t atLeastA = word + kOnes * (0x80 - 'A');
  const uint64_t aboveZ = word + kOnes * (0x80 - 'Z' - 1);
  const uint64_t upper = atLeastA & ~aboveZ & kHighBits;
  return word | (upper >> 2);
}

void appendMapped(std::string_view text, std::string& out, Mapping m) {
  out.reserve(out.size() + text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // A run of ASCII, where lower-case mapping and folding agree: mapped
      // eight bytes at a time into a block, and appended a block at a time.
      char block[256];
      while (true) {
        size_t len = 0;
        while (len + 8 <= sizeof block && i + 8 <= n) {
          uint64_t word;
          memcpy(&word, text.data() + i, 8);
          if ((word & kHighBits) != 0) break;
          word = lowerAsciiWord(word);
          memcpy(block + len, &word, 8);
          len += 8;
          i += 8;
        }
        while (len < sizeof block && i < n && static_cast<unsigned char>(text[i]) < 0x80) {
          char c = text[i++];
          block[len++] = base::asciiLower(c);
        }
        out.append(block, len);
        if (len < sizeof block) break;
      }
      continue;
    }
    base::Utf8Char c = base::decodeUtf8(text, i);
    if (!c.valid) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t mapped = mapCodePoint(c.codePoint, m);
    if (mapped == c.codePoint) {
      out.append(text.substr(i, c.length));
    } else {
      base::encodeUtf8(mapped, out);
    }
    i += c.length;
  }
}

}  // namespace

void appendLower(std::string_view text, std::string& out) { appendMapped(text, out, Mapping::Lower); }

std::string toLower(std::string_view text) {
  std::string out;
  appendLower(text, out);
  return out;
}

void appendFolded(std::string_view text, std::string& out) { appendMapped(text, out, Mapping::Fold); }

std::string toFolded(std::string_view text) {
  std::string out;
  appendFolded(text, out);
  return out;
}

bool isBlank(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // ASCII White_Space: tab, line feed, vertical tab, form feed, carriage return, space.
      if (b != ' ' && (b < 0x09 || b > 0x0d)) return false;
      ++i;
      continue;
    }
    base::Utf8Char c = base::decodeUtf8(text, i);
    if (!c.valid || !u_isUWhiteSpace(static_cast<UChar32>(c.codePoint))) return false;
    i += c.length;
  }
  return true;
}

}  // namespace selector
