#pragma once
// Unicode helpers for the text and attribute tests: lower-case mapping,
// simple case folding and the White_Space property, applied code point by
// code point. Bytes that are not valid UTF-8 are kept unchanged.

#include <string>
#include <string_view>

namespace selector {

// Appends `text` with every code point replaced by its simple lower-case
// mapping.
void appendLower(std::string_view text, std::string& out);

// `text` lower-cased as appendLower does it.
std::string toLower(std::string_view text);

// Appends `text` with every code point replaced by its simple case folding.
void appendFolded(std::string_view text, std::string& out);

// `text` case-folded as appendFolded does it.
std::string toFolded(std::string_view text);

// Whether `text` is empty or made only of White_Space characters (U+00A0
// included). An invalid byte is not white space.
bool isBlank(std::string_view text);

}  // namespace selector
