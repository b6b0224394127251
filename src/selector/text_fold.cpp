#include "selector/text_fold.hpp"

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace selector {

namespace {

enum class Mapping { Lower, Fold };

// Maps one code point; ICU returns it unchanged when it has no mapping.
char32_t mapCodePoint(char32_t c, Mapping m) {
  switch (m) {
    case Mapping::Lower:
      return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    case Mapping::Fold:
      return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
  }
  return c;
}

void appendMapped(std::string_view text, std::string& out, Mapping m) {
  out.reserve(out.size() + text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // A run of ASCII, where lower-case mapping and folding agree.
      size_t end = i + 1;
      while (end < n && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      const size_t at = out.size();
      out.append(text.data() + i, end - i);
      for (size_t k = at; k < out.size(); ++k) {
        char c = out[k];
        if (c >= 'A' && c <= 'Z') out[k] = static_cast<char>(c + 32);
      }
      i = end;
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

void asciiLowerInPlace(std::string& text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
}

}  // namespace selector
