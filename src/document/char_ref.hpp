#pragma once
// Character references: "&name;", "&#123;" and "&#x7B;" as the HTML
// tokenizer decodes them in text, comments, doctypes, CDATA sections and
// attribute values.

#include <cstddef>
#include <string_view>

namespace document {

// Where a reference stands: attribute values use the stricter rule (no
// legacy prefix, and a name without ";" before "=" is left alone).
enum class RefContext : unsigned char { Text, Attribute };

// A decoded reference: how many bytes of the input it replaces, counting the
// "&", and the UTF-8 text that replaces them (at most two code points).
struct DecodedRef {
  size_t length = 0;
  char bytes[8] = {};
  size_t size = 0;

  std::string_view text() const { return {bytes, size}; }
};

// Decodes the reference that starts at `text[pos]`, which must be "&". The
// reference may not run past the end of `text`. Returns false, with `out`
// left in an undefined state, when nothing is replaced and the "&" stays text.
bool decodeCharRef(std::string_view text, size_t pos, RefContext context, DecodedRef& out);

// The code point that a numeric reference to `value` stands for: U+FFFD for
// 0, surrogates and values above U+10FFFF, the standard's replacement table
// for 0x80 to 0x9F, otherwise `value` itself.
char32_t numericRefCodePoint(unsigned long long value);

// Writes the UTF-8 form of `cp` (at most U+10FFFF, not a surrogate) to
// `out`, which has room for 4 bytes; returns the number of bytes written.
size_t writeUtf8(char32_t cp, char* out);

}  // namespace document
