#include "document/char_ref.hpp"

#include <cstring>

#include "base/ascii.hpp"
#include "document/entities.hpp"

namespace document {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The numeric-reference replacement table for 0x80 to 0x9F; 0 keeps the value.
constexpr char16_t kC1Table[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

using base::hexValue;
using base::isAsciiAlnum;

// Numeric character reference state: "&#" then decimal digits, or "&#x" /
// "&#X" then hex digits, with an optional ";".
bool decodeNumeric(std::string_view text, size_t pos, DecodedRef& out) {
  size_t p = pos + 2;  // after "&#"
  bool hex = false;
  if (p < text.size() && (text[p] == 'x' || text[p] == 'X')) {
    hex = true;
    ++p;
  }
  size_t digitsStart = p;
  unsigned long long value = 0;
  constexpr unsigned long long kClamp = 0x110000;  // anything above U+10FFFF
  if (hex) {
    for (int d; p < text.size() && (d = hexValue(static_cast<unsigned char>(text[p]))) >= 0; ++p) {
      value = value * 16 + static_cast<unsigned>(d);
      if (value > kClamp) value = kClamp;
    }
  } else {
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
      value = value * 10 + static_cast<unsigned>(text[p] - '0');
      if (value > kClamp) value = kClamp;
    }
  }
  if (p == digitsStart) return false;  // no digits: the text stays as written
  if (p < text.size() && text[p] == ';') ++p;
  out.length = p - pos;
  out.size = writeUtf8(numericRefCodePoint(value), out.bytes);
  return true;
}

// Named character reference state, with this system's matching rule: the
// whole run of ASCII letters and digits (and its ";") must be a name, or,
// outside attribute values, its longest legacy prefix is taken.
bool decodeNamed(std::string_view text, size_t pos, RefContext context, DecodedRef& out) {
  size_t start = pos + 1;
  size_t p = start;
  while (p < text.size() && isAsciiAlnum(static_cast<unsigned char>(text[p]))) ++p;
  if (p == start) return false;
  bool semicolon = p < text.size() && text[p] == ';';
  std::string_view run = text.substr(start, p - start + (semicolon ? 1 : 0));
  const NamedEntity* e = findNamedEntity(run);
  if (e != nullptr) {
    if (context == RefContext::Attribute && !semicolon && p < text.size() && text[p] == '=') {
      return false;
    }
  } else {
    if (context == RefContext::Attribute) return false;
    e = findLegacyPrefix(run);
    if (e == nullptr) return false;
  }
  out.length = 1 + e->name.size();
  std::memcpy(out.bytes, e->text.data(), e->text.size());
  out.size = e->text.size();
  return true;
}

}  // namespace

size_t writeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

char32_t numericRefCodePoint(unsigned long long value) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  if (value >= 0x80 && value <= 0x9F && kC1Table[value - 0x80] != 0) return kC1Table[value - 0x80];
  return static_cast<char32_t>(value);
}

bool decodeCharRef(std::string_view text, size_t pos, RefContext context, DecodedRef& out) {
  size_t next = pos + 1;
  if (next >= text.size()) return false;
  if (text[next] == '#') return decodeNumeric(text, pos, out);
  return decodeNamed(text, pos, context, out);
}

}  // namespace document
