/*
 * Reads the tokens of a selector text byte by byte, moving a cursor the caller passes from one
 * reader to the next. Identifiers are checked at their opening and then read as names, and names
 * and strings share one escape reader. Decoded text is appended to the caller's string, while a
 * regular expression comes back as a view into the cursor's text.
 */
#include "selector/lexical.hpp"

#include "base/ascii.hpp"
#include "base/format_message.hpp"
#include "base/utf8.hpp"

namespace selector {

namespace {

using base::hexValue;

base::Error syntaxError(std::string message) { return base::Error{std::move(message)}; }

}  // namespace

bool skipWhitespace(Cursor& cur) {
  const size_t start = cur.pos;
  const std::string_view t = cur.text;
  while (cur.pos < t.size()) {
    char c = t[cur.pos];
    if (base::isHtmlSpace(c)) {
      ++cur.pos;
      continue;
    }
    if (c == '/' && cur.pos + 1 < t.size() && t[cur.pos + 1] == '*') {
      size_t close = t.find("*/", cur.pos + 2);
      if (close == std::string_view::npos) break;  // not a comment: the "/" stays
      cur.pos = close + 2;
      continue;
    }
    break;
  }
  return cur.pos != start;
}

base::Result<void> readEscape(Cursor& cur, std::string& out) {
  const std::string_view t = cur.text;
  if (cur.pos + 1 >= t.size()) return syntaxError("invalid escape sequence");
  char c = t[cur.pos + 1];
  if (c == '\n' || c == '\r' || c == '\f') return syntaxError("escaped line ending outside string");
  // A character that is no hex digit stands for itself. Only one byte is copied: the further bytes
  // of a multi-byte UTF-8 character are 0x80 or above, so the loops of readName and readString
  // take them next as ordinary bytes.
  if (hexValue(c) < 0) {
    out += c;
    cur.pos += 2;
    return {};
  }
  size_t i = cur.pos + 1;
  uint32_t value = 0;
  // Six digits at most keep the value below 2^24, so it cannot overflow. In "\41 b" the digits
  // give 0x41, the space is consumed, "A" is appended and the cursor is left on "b".
  for (int digits = 0; digits < 6 && i < t.size() && hexValue(t[i]) >= 0; ++digits, ++i) {
    value = value * 16 + static_cast<uint32_t>(hexValue(t[i]));
  }
  // One white-space character after the digits belongs to the escape.
  if (i < t.size()) {
    char w = t[i];
    if (w == ' ' || w == '\t' || w == '\n' || w == '\f') {
      ++i;
    } else if (w == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      i += 2;
    }
  }
  cur.pos = i;
  if (value == 0) {
    out += '\0';
  } else if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    // Surrogates and values above U+10FFFF are not characters, so U+FFFD takes their place.
    base::encodeUtf8(0xFFFD, out);
  } else {
    base::encodeUtf8(static_cast<char32_t>(value), out);
  }
  return {};
}

base::Result<void> readName(Cursor& cur, std::string& out) {
  const size_t start = cur.pos;
  const std::string_view t = cur.text;
  while (cur.pos < t.size()) {
    char c = t[cur.pos];
    if (isNameChar(c)) {
      size_t runEnd = cur.pos + 1;
      while (runEnd < t.size() && isNameChar(t[runEnd])) ++runEnd;
      out.append(t.substr(cur.pos, runEnd - cur.pos));
      cur.pos = runEnd;
    } else if (c == '\\') {
      if (auto r = readEscape(cur, out); !r) return r;
    } else {
      break;
    }
  }
  if (cur.pos == start) return syntaxError("expected name, found EOF instead");
  return {};
}

base::Result<void> readIdentifier(Cursor& cur, std::string& out) {
  if (!cur.atEnd() && cur.peek() == '-') {
    out += '-';
    ++cur.pos;
  }
  if (cur.atEnd()) return syntaxError("expected identifier, found EOF instead");
  char c = cur.peek();
  // After the optional "-", a digit or a second "-" is refused here; readName alone would accept
  // "-1" or "--a".
  if (!isNameStart(c) && c != '\\') {
    return syntaxError(base::formatMessage("expected identifier, found %c instead", {c}));
  }
  return readName(cur, out);
}

base::Result<void> readString(Cursor& cur, std::string& out) {
  if (cur.left() < 2) return syntaxError("expected string, found EOF instead");
  const std::string_view t = cur.text;
  const char quote = t[cur.pos];
  ++cur.pos;
  while (true) {
    if (cur.pos >= t.size()) return syntaxError("EOF in string");
    char c = t[cur.pos];
    if (c == quote) {
      ++cur.pos;
      return {};
    }
    if (c == '\\') {
      // A backslash that is the last byte falls through to readEscape, which reports the error.
      if (cur.pos + 1 < t.size()) {
        char d = t[cur.pos + 1];
        // A backslash before a line ending continues the string.
        if (d == '\n' || d == '\f') {
          cur.pos += 2;
          continue;
        }
        if (d == '\r') {
          cur.pos += 2;
          if (cur.pos < t.size() && t[cur.pos] == '\n') ++cur.pos;
          continue;
        }
      }
      if (auto r = readEscape(cur, out); !r) return r;
      continue;
    }
    if (c == '\n' || c == '\f' || c == '\r') return syntaxError("unexpected end of line in string");
    out += c;
    ++cur.pos;
  }
}

base::Result<void> readInteger(Cursor& cur, int64_t& value) {
  const size_t start = cur.pos;
  const std::string_view t = cur.text;
  while (cur.pos < t.size() && base::isAsciiDigit(t[cur.pos])) ++cur.pos;
  if (cur.pos == start) return syntaxError("expected integer, but didn't find it");
  uint64_t v = 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  for (size_t i = start; i < cur.pos; ++i) {
    uint64_t d = static_cast<uint64_t>(t[i] - '0');
    // Tests v * 10 + d > kMax without computing it, since the product could wrap. With v =
    // 922337203685477580, d = 7 gives exactly INT64_MAX and passes, while d = 8 lowers the limit
    // to 922337203685477579 and fails.
    if (v > (kMax - d) / 10) {
      return syntaxError(base::formatMessage("integer %s out of range", {t.substr(start, cur.pos - start)}));
    }
    v = v * 10 + d;
  }
  value = static_cast<int64_t>(v);
  return {};
}

base::Result<void> readRegexText(Cursor& cur, std::string_view& pattern) {
  if (cur.left() < 2) return syntaxError("expected regular expression, found EOF instead");
  const std::string_view t = cur.text;
  int64_t depth = 0;
  for (size_t i = cur.pos; i < t.size(); ++i) {
    char c = t[i];
    if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      // Round and square brackets share one depth count. In "a(b)c)" the first ")" brings it back
      // to 0 and the second to -1, so the pattern is "a(b)c".
      if (--depth < 0) {
        pattern = t.substr(cur.pos, i - cur.pos);
        cur.pos = i;
        return {};
      }
    }
  }
  return syntaxError("EOF in regular expression");
}

}  // namespace selector
