#pragma once
// UTF-8 decoding and encoding. The document engine never validates or
// repairs text; these helpers are for the places that must look at
// characters (quoting, the selector compiler, the cell rules).

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// One decoded character: its code point (U+FFFD for an invalid byte), the
// number of bytes it takes (1 for an invalid byte) and whether it was valid.
// `truncated` marks an invalid byte that begins a sequence the text ends
// inside of: more bytes could still complete it.
struct Utf8Char {
  char32_t codePoint;
  size_t length;
  bool valid;
  bool truncated = false;
};

// Decodes the character starting at byte `pos` of `text` (pos < size).
// Overlong forms, surrogates, values above U+10FFFF and truncated sequences
// are invalid: one byte, U+FFFD.
Utf8Char decodeUtf8(std::string_view text, size_t pos);

// Appends the UTF-8 form of `cp`; surrogates and values above U+10FFFF are
// written as U+FFFD.
void encodeUtf8(char32_t cp, std::string& out);

}  // namespace base
