#pragma once
// The lexical units of the selector language, read from a cursor into the
// selector text: white space and comments, escapes, names, identifiers,
// strings, integers and raw regular-expression arguments. Each reader
// advances the cursor past what it read; on failure it returns the
// message of the selector-syntax error and the cursor is meaningless.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/error.hpp"

namespace selector {

// A read position in a selector text.
struct Cursor {
  std::string_view text;
  size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  // The byte at the position; only when !atEnd().
  char peek() const { return text[pos]; }
  // The number of bytes from the position to the end.
  size_t left() const { return pos < text.size() ? text.size() - pos : 0; }
};

// a-z, A-Z, "_" and every byte from 0x80 up.
inline bool isNameStart(char c) {
  return base::isAsciiAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
// A name-start character, a digit or "-".
inline bool isNameChar(char c) { return isNameStart(c) || base::isAsciiDigit(c) || c == '-'; }

// Skips white space and closed comments ("/*" up to the next "*/"); returns
// whether anything was skipped. An unclosed "/*" is left in place.
bool skipWhitespace(Cursor& cur);

// Reads a backslash escape (the cursor on the backslash) outside a string
// and appends its character.
base::Result<void> readEscape(Cursor& cur, std::string& out);

// Reads one or more name characters and escapes, appended to `out`.
base::Result<void> readName(Cursor& cur, std::string& out);

// Reads an identifier: an optional "-", a name-start character or escape,
// then the rest as a name; appended to `out`.
base::Result<void> readIdentifier(Cursor& cur, std::string& out);

// Reads a quoted string (the cursor on the quote); its value is appended.
base::Result<void> readString(Cursor& cur, std::string& out);

// Reads one or more decimal digits as a signed 64-bit number.
base::Result<void> readInteger(Cursor& cur, int64_t& value);

// Reads a regular-expression argument: up to, not including, the first ")"
// or "]" that leaves more closing than opening brackets. The text is taken
// raw; the closing character is left at the cursor.
base::Result<void> readRegexText(Cursor& cur, std::string_view& pattern);

}  // namespace selector
