/*
 * Converts between UTF-8 bytes and code points. Decoding checks the lead byte, then each
 * continuation byte against a permitted range; encoding chooses one to four bytes by the size of
 * the code point.
 */
#include "base/utf8.hpp"

namespace base {

Utf8Char decodeUtf8(std::string_view text, size_t pos) {
  constexpr Utf8Char kBad{0xFFFD, 1, false};
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  char32_t cp;
  // Only the second byte can have a narrower range: E0 needs A0 or more to reach U+0800, and ED
  // stops at 9F, before the surrogates.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kBad;
  }
  for (size_t k = 1; k <= need; ++k) {
    // Reached only while the bytes so far fit, so the sequence could still be completed.
    if (pos + k >= text.size()) return {0xFFFD, 1, false, true};
    unsigned char b = byte(pos + k);
    if (b < lo || b > hi) return kBad;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  // E2 82 AC builds 0x2, 0x82, then 0x20AC, with length 3.
  return {cp, need + 1, true};
}

void encodeUtf8(char32_t cp, std::string& out) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace base
