#include "document/tokenizer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "document/byte_scan.hpp"
#include "document/char_ref.hpp"

namespace document {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Whitespace inside tags and doctypes is HTML whitespace; CR counts because
// line endings are normalised before tokenizing in the standard.
using base::asciiLower;
using base::isAsciiAlpha;
using base::isAsciiUpper;
using base::isHtmlSpace;

// The classes of bytes inside a tag, one bit each, so each loop over a tag's
// bytes tests one table entry per byte.
enum TagByte : uint8_t {
  kSpaceByte = 1,   // whitespace
  kSlashByte = 2,   // "/"
  kGtByte = 4,      // ">"
  kEqualsByte = 8,  // "="
  kUpperByte = 16,  // an ASCII capital
  kRefByte = 32,    // "&" or CR: a value holding one is rewritten
};
constexpr std::array<uint8_t, 256> makeTagBytes() {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    auto b = static_cast<char>(c);
    t[c] = static_cast<uint8_t>((isHtmlSpace(b) ? kSpaceByte : 0) | (c == '/' ? kSlashByte : 0) |
                                (c == '>' ? kGtByte : 0) | (c == '=' ? kEqualsByte : 0) |
                                (isAsciiUpper(b) ? kUpperByte : 0) | (c == '&' || c == '\r' ? kRefByte : 0));
  }
  return t;
}
constexpr std::array<uint8_t, 256> kTagBytes = makeTagBytes();

// The class bits of byte `c`.
inline uint8_t tagByte(char c) { return kTagBytes[static_cast<unsigned char>(c)]; }

// The bytes that end a tag name: whitespace, "/" and ">".
constexpr uint8_t kTagNameEnd = kSpaceByte | kSlashByte | kGtByte;

// Whether `s` at `pos` starts with `word` (lower-case ASCII) in any ASCII case.
bool startsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
  return s.size() - pos >= word.size() && base::equalsIgnoringAsciiCase(s.substr(pos, word.size()), word);
}

// Moves `p` over the bytes of t[0, n) that have none of the class bits
// `stop`, and returns the class bits of the bytes it passed.
inline uint8_t scanTagBytes(const char* t, size_t n, size_t& p, uint8_t stop) {
  uint8_t seen = 0;
  for (; p < n; ++p) {
    const uint8_t c = tagByte(t[p]);
    if (c & stop) break;
    seen |= c;
  }
  return seen;
}

// Moves `p` over the bytes of t[0, n) that have any of the class bits `skip`.
inline void skipTagBytes(const char* t, size_t n, size_t& p, uint8_t skip) {
  while (p < n && (tagByte(t[p]) & skip)) ++p;
}

size_t findByte(std::string_view s, size_t from, char c) {
  if (from >= s.size()) return s.size();
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
}

// Where one attribute of a tag lies in the input, and whether its name has
// capitals and its value needs rewriting.
struct RawAttr {
  size_t keyStart, keyEnd;
  size_t valueStart, valueEnd;
  bool keyUpper;
  bool valueRewritten;
};

// Before attribute value and attribute value states: reads the value
// whose "=" is at `p` and leaves `p` after it. Returns false when the input
// ends first.
bool readAttributeValue(std::string_view text, size_t& p, RawAttr& attr) {
  const char* t = text.data();
  const size_t n = text.size();
  ++p;
  skipTagBytes(t, n, p, kSpaceByte);
  if (p >= n) return false;
  const char quote = t[p];
  if (quote == '"' || quote == '\'') {
    // Attribute value (quoted) states: one scan finds the closing quote or,
    // first, a byte that makes the value be rewritten.
    size_t close = quote == '"' ? findAnyOf<'"', '&', '\r'>(text, p + 1) : findAnyOf<'\'', '&', '\r'>(text, p + 1);
    if (close < n && t[close] != quote) {
      attr.valueRewritten = true;
      close = findByte(text, close, quote);
    }
    if (close >= n) return false;
    attr.valueStart = p + 1;
    attr.valueEnd = close;
    p = close + 1;
    return true;
  }
  // Attribute value (unquoted) state.
  attr.valueStart = p;
  attr.valueRewritten = (scanTagBytes(t, n, p, kSpaceByte | kGtByte) & kRefByte) != 0;
  if (p >= n) return false;
  attr.valueEnd = p;
  return true;
}

// Attribute name and after attribute name states, then the value if a "="
// follows: reads one attribute from `p`, which stands on its first byte,
// and leaves `p` after it. Returns false when the input ends first.
bool readAttribute(std::string_view text, size_t& p, RawAttr& attr) {
  const char* t = text.data();
  const size_t n = text.size();
  // Attribute name state. A "=" here gives an empty name.
  attr.keyStart = p;
  attr.keyUpper = (scanTagBytes(t, n, p, kTagNameEnd | kEqualsByte) & kUpperByte) != 0;
  attr.keyEnd = p;
  // After attribute name state.
  skipTagBytes(t, n, p, kSpaceByte);
  if (p >= n) return false;
  attr.valueStart = attr.valueEnd = p;
  attr.valueRewritten = false;
  return t[p] != '=' || readAttributeValue(text, p, attr);
}

Token makeToken(TokenKind kind, std::string_view data) {
  Token t;
  t.kind = kind;
  t.data = data;
  return t;
}

}  // namespace

TokenStream::TokenStream(std::string_view text, Arena& arena) : text_(text), arena_(arena) { attrs_.reserve(16); }

void TokenStream::cancelRawText() { state_ = State::Data; }

void TokenStream::next(Token& tok) {
  tok = Token{};
  const size_t n = text_.size();
  for (;;) {
    if (pos_ >= n) return;
    switch (state_) {
      case State::Data: {
        bool needsRewrite = false;
        bool hasNul = false;
        size_t markup = findMarkup(pos_, needsRewrite, hasNul);
        if (markup > pos_) {
          std::string_view raw = text_.substr(pos_, markup - pos_);
          pos_ = markup;
          tok.kind = TokenKind::Text;
          tok.data = needsRewrite ? rewrite(raw, RunKind::Text) : raw;
          tok.hasNul = hasNul;
          return;
        }
        // Markup that yields no token (an unclosed tag at the end, an empty
        // CDATA section) leaves `tok` as it was.
        if (readMarkup(tok)) return;
        continue;
      }
      case State::RcData:
      case State::RawText:
      case State::ScriptData: {
        size_t end = state_ == State::ScriptData ? findScriptEnd(pos_) : findRawEnd(pos_);
        RunKind kind = state_ == State::RcData ? RunKind::Comment : RunKind::Raw;
        std::string_view raw = text_.substr(pos_, end - pos_);
        pos_ = end;
        state_ = State::Data;
        if (raw.empty()) continue;
        tok.kind = TokenKind::Text;
        tok.data = rewrite(raw, kind);
        return;
      }
      case State::PlainText: {
        std::string_view raw = text_.substr(pos_);
        pos_ = n;
        tok.kind = TokenKind::Text;
        tok.data = rewrite(raw, RunKind::Raw);
        return;
      }
    }
  }
}

// Data state: the index of the next "<" that starts markup (or the end),
// noting whether the text before it holds "&" or CR, and NUL.
size_t TokenStream::findMarkup(size_t from, bool& needsRewrite, bool& hasNul) const {
  const size_t n = text_.size();
  size_t i = from;
  for (;;) {
    i = findAnyOf<'<', '&', '\r', '\0'>(text_, i);
    if (i >= n) return n;
    if (text_[i] != '<') {
      if (text_[i] == '\0') hasNul = true;
      else needsRewrite = true;
      ++i;
      continue;
    }
    // Tag open state: markup starts at "<" followed by a letter, "!", "?",
    // or "/" and one more character.
    if (i + 1 < n) {
      auto c = static_cast<unsigned char>(text_[i + 1]);
      if (isAsciiAlpha(c) || c == '!' || c == '?' || (c == '/' && i + 2 < n)) return i;
    }
    ++i;
  }
}

bool TokenStream::readMarkup(Token& tok) {
  const size_t n = text_.size();
  auto c = static_cast<unsigned char>(text_[pos_ + 1]);
  if (isAsciiAlpha(c)) return readTag(false, tok);
  if (c == '/') {
    // End tag open state.
    auto d = static_cast<unsigned char>(text_[pos_ + 2]);
    if (isAsciiAlpha(d)) return readTag(true, tok);
    if (d == '>') {
      // "</>" is an empty comment.
      pos_ += 3;
      tok = makeToken(TokenKind::Comment, {});
      return true;
    }
    tok = readBogusComment(pos_ + 2);
    return true;
  }
  if (c == '?') {
    tok = readBogusComment(pos_ + 1);
    return true;
  }
  // Markup declaration open state.
  size_t p = pos_ + 2;
  if (p + 1 < n && text_[p] == '-' && text_[p + 1] == '-') {
    tok = readComment();
    return true;
  }
  if (startsWithNoCase(text_, p, "doctype")) {
    tok = readDoctype();
    return true;
  }
  if (cdataAllowed_ && text_.substr(p, 7) == "[CDATA[") return readCdata(tok);
  tok = readBogusComment(p);
  return true;
}

// Tag name, attribute and self-closing states. Returns false, with the
// input consumed, when the input ends inside the tag.
bool TokenStream::readTag(bool endTag, Token& tok) {
  // A local copy: the member would be read again after every call that may
  // write memory.
  const std::string_view text = text_;
  const char* t = text.data();
  const size_t n = text.size();
  size_t p = pos_ + (endTag ? 2 : 1);
  // Tag name state.
  const size_t nameStart = p;
  const bool upper = (scanTagBytes(t, n, p, kTagNameEnd) & kUpperByte) != 0;
  const std::string_view rawName = text.substr(nameStart, p - nameStart);
  attrs_.clear();
  for (;;) {
    // Before attribute name state; a "/" not followed by ">" is skipped.
    skipTagBytes(t, n, p, kSpaceByte | kSlashByte);
    if (p >= n) break;
    if (t[p] == '>') {
      emitTag(endTag, rawName, upper, p, tok);
      return true;
    }
    RawAttr attr;
    if (!readAttribute(text, p, attr)) break;
    // An attribute without a name is dropped with its value; end tags keep
    // no attributes.
    if (attr.keyEnd == attr.keyStart || endTag) continue;
    std::string_view value = text.substr(attr.valueStart, attr.valueEnd - attr.valueStart);
    if (attr.valueRewritten) value = rewrite(value, RunKind::Attribute);
    std::string_view key = lowered(text.substr(attr.keyStart, attr.keyEnd - attr.keyStart), attr.keyUpper);
    attrs_.push_back(NodeAttr::make(AttrNs::None, key, value, arena_));
  }
  // The input ended inside the tag.
  pos_ = n;
  return false;
}

// The tag token, once its closing ">" at `gt` is reached; after the start
// tag of an element whose content is not parsed as markup the tokenizer
// switches state.
inline void TokenStream::emitTag(bool endTag, std::string_view rawName, bool upper, size_t gt, Token& tok) {
  tok.kind = endTag ? TokenKind::EndTag : TokenKind::StartTag;
  tok.data = lowered(rawName, upper);
  tok.id = tagIdOf(tok.data);
  tok.selfClosing = !endTag && text_[gt - 1] == '/';
  pos_ = gt + 1;
  if (endTag) return;
  if (!attrs_.empty()) {
    NodeAttr* copy = arena_.makeArray<NodeAttr>(attrs_.size());
    std::copy(attrs_.begin(), attrs_.end(), copy);
    tok.attrs = {copy, attrs_.size()};
  }
  if (hasTagFlags(tok.id, kSwitchesTokenizer)) {
    switch (tok.id) {
      case TagId::Title:
      case TagId::Textarea: state_ = State::RcData; break;
      case TagId::Script: state_ = State::ScriptData; break;
      case TagId::Plaintext: state_ = State::PlainText; break;
      default: state_ = State::RawText; break;
    }
    rawName_ = tok.data;
  }
}

// Comment start, comment and comment end states: the comment ends at the
// first ">" or "!>" that follows two dashes, the opening ones included.
Token TokenStream::readComment() {
  const char* t = text_.data();
  const size_t n = text_.size();
  size_t start = pos_ + 4;
  for (size_t k = start;; ++k) {
    k = findByte(text_, k, '>');
    if (k >= n) break;
    size_t dashes = n;
    if (t[k - 1] == '-' && t[k - 2] == '-') {
      dashes = k - 2;
    } else if (k > start && t[k - 1] == '!' && t[k - 2] == '-' && t[k - 3] == '-') {
      dashes = k - 3;
    }
    if (dashes != n) {
      size_t end = std::max(dashes, start);
      pos_ = k + 1;
      return makeToken(TokenKind::Comment, rewrite(text_.substr(start, end - start), RunKind::Comment));
    }
  }
  // Still open at the end of the input: the rest, less up to two dashes.
  size_t end = n;
  for (int i = 0; i < 2 && end > start && t[end - 1] == '-'; ++i) --end;
  pos_ = n;
  return makeToken(TokenKind::Comment, rewrite(text_.substr(start, end - start), RunKind::Comment));
}

// Bogus comment state: up to the next ">" or the end of the input.
Token TokenStream::readBogusComment(size_t start) {
  size_t gt = findByte(text_, start, '>');
  std::string_view raw = text_.substr(start, gt - start);
  pos_ = gt < text_.size() ? gt + 1 : gt;
  return makeToken(TokenKind::Comment, rewrite(raw, RunKind::Comment));
}

// DOCTYPE states: the text after the keyword and its whitespace, up to the
// next ">", split later by splitDoctype.
Token TokenStream::readDoctype() {
  const size_t n = text_.size();
  size_t p = pos_ + 9;
  while (p < n && isHtmlSpace(text_[p])) ++p;
  size_t gt = findByte(text_, p, '>');
  std::string_view raw = text_.substr(p, gt - p);
  pos_ = gt < n ? gt + 1 : gt;
  return makeToken(TokenKind::Doctype, rewrite(raw, RunKind::Text));
}

// CDATA section state: up to "]]>" or the end of the input. An empty
// section gives no token.
bool TokenStream::readCdata(Token& tok) {
  size_t start = pos_ + 9;
  size_t end = text_.find("]]>", start);
  if (end == std::string_view::npos) {
    end = text_.size();
    pos_ = end;
  } else {
    pos_ = end + 3;
  }
  if (end == start) return false;
  tok = makeToken(TokenKind::Text, rewrite(text_.substr(start, end - start), RunKind::Comment));
  return true;
}

// Whether an appropriate end tag starts at `pos`: "</", the raw-text
// element's name in any ASCII case, then whitespace, "/" or ">".
bool TokenStream::isEndTagOf(size_t pos) const {
  const size_t n = text_.size();
  size_t len = rawName_.size();
  if (pos + 2 + len >= n || text_[pos + 1] != '/') return false;
  if (!startsWithNoCase(text_, pos + 2, rawName_)) return false;
  return (tagByte(text_[pos + 2 + len]) & kTagNameEnd) != 0;
}

// RCDATA and RAWTEXT states: the index of the appropriate end tag, or the end.
size_t TokenStream::findRawEnd(size_t from) const {
  const size_t n = text_.size();
  for (size_t i = from;; ++i) {
    i = findByte(text_, i, '<');
    if (i >= n || isEndTagOf(i)) return i;
  }
}

// Script data state and its escaped and double-escaped substates: the index
// of the end tag that closes the script, or the end.
size_t TokenStream::findScriptEnd(size_t from) const {
  enum class S : uint8_t {
    Data,
    Escaped,
    EscapedDash,
    EscapedDashDash,
    DoubleEscaped,
    DoubleEscapedDash,
    DoubleEscapedDashDash,
  };
  const char* t = text_.data();
  const size_t n = text_.size();
  // Reads the ASCII letters from `p`; whether they spell "script" in any
  // case and are followed by whitespace, "/" or ">". `p` moves past them.
  auto scriptWordAt = [&](size_t& p) {
    size_t q = p;
    while (q < n && isAsciiAlpha(static_cast<unsigned char>(t[q]))) ++q;
    bool match = q - p == 6 && startsWithNoCase(text_, p, "script") && q < n && (tagByte(t[q]) & kTagNameEnd);
    p = q;
    return match;
  };
  S s = S::Data;
  size_t p = from;
  while (p < n) {
    switch (s) {
      case S::Data:
        p = findByte(text_, p, '<');
        if (p >= n) return n;
        if (isEndTagOf(p)) return p;
        if (p + 3 < n && t[p + 1] == '!' && t[p + 2] == '-' && t[p + 3] == '-') {
          // Script data escape start and escape start dash states.
          p += 4;
          s = S::EscapedDashDash;
        } else {
          ++p;
        }
        break;
      case S::Escaped:
        p = findAnyOf<'-', '<'>(text_, p);
        if (p >= n) return n;
        if (t[p] == '-') {
          ++p;
          s = S::EscapedDash;
          break;
        }
        [[fallthrough]];
      case S::EscapedDash:
      case S::EscapedDashDash:
        if (t[p] == '-') {
          ++p;
          s = S::EscapedDashDash;
        } else if (t[p] == '<') {
          // Script data escaped less-than sign state.
          if (isEndTagOf(p)) return p;
          if (p + 1 < n && t[p + 1] == '/') {
            p += 2;
            s = S::Escaped;
          } else if (p + 1 < n && isAsciiAlpha(static_cast<unsigned char>(t[p + 1]))) {
            // Script data double escape start state.
            ++p;
            s = scriptWordAt(p) ? S::DoubleEscaped : S::Escaped;
          } else {
            ++p;
            s = S::Escaped;
          }
        } else if (t[p] == '>' && s == S::EscapedDashDash) {
          ++p;
          s = S::Data;
        } else {
          ++p;
          s = S::Escaped;
        }
        break;
      case S::DoubleEscaped:
        p = findAnyOf<'-', '<'>(text_, p);
        if (p >= n) return n;
        [[fallthrough]];
      case S::DoubleEscapedDash:
      case S::DoubleEscapedDashDash:
        if (t[p] == '-') {
          ++p;
          s = s == S::DoubleEscaped ? S::DoubleEscapedDash : S::DoubleEscapedDashDash;
        } else if (t[p] == '<') {
          // Script data double escaped less-than sign state, then the
          // double escape end state after "/".
          ++p;
          if (p < n && t[p] == '/') {
            ++p;
            s = scriptWordAt(p) ? S::Escaped : S::DoubleEscaped;
          } else {
            s = S::DoubleEscaped;
          }
        } else if (t[p] == '>' && s == S::DoubleEscapedDashDash) {
          ++p;
          s = S::Data;
        } else {
          ++p;
          s = S::DoubleEscaped;
        }
        break;
    }
  }
  return n;
}

std::string_view TokenStream::lowerCopy(std::string_view name) {
  char* p = static_cast<char*>(arena_.allocate(name.size(), 1));
  for (size_t i = 0; i < name.size(); ++i) p[i] = asciiLower(name[i]);
  return {p, name.size()};
}

std::string_view TokenStream::rewrite(std::string_view raw, RunKind kind) {
  switch (kind) {
    case RunKind::Text: return rewriteAs<RunKind::Text>(raw);
    case RunKind::Attribute: return rewriteAs<RunKind::Attribute>(raw);
    case RunKind::Comment: return rewriteAs<RunKind::Comment>(raw);
    case RunKind::Raw: return rewriteAs<RunKind::Raw>(raw);
  }
  return raw;
}

// Applies the line-ending rule, the NUL rule (comment, RCDATA, raw text,
// CDATA) and character references (all but raw text) to a run of input.
// Returns the run itself when nothing changes, else the rewritten text,
// written straight into the arena: it is never longer than the run, but
// for a NUL that becomes the three bytes of U+FFFD.
template <TokenStream::RunKind kKind>
std::string_view TokenStream::rewriteAs(std::string_view raw) {
  constexpr bool kNulRule = kKind == RunKind::Comment || kKind == RunKind::Raw;
  constexpr RefContext kContext = kKind == RunKind::Attribute ? RefContext::Attribute : RefContext::Text;
  // `raw` lies in the input; scanning the input lets short runs use wide loads.
  const size_t base = static_cast<size_t>(raw.data() - text_.data());
  const size_t size = raw.size();
  auto findSpecial = [&](size_t from) -> size_t {
    size_t at;
    if constexpr (kKind == RunKind::Raw) {
      at = findAnyOfBefore<'\r', '\0'>(text_, base + from, base + size);
    } else if constexpr (kNulRule) {
      at = findAnyOfBefore<'&', '\r', '\0'>(text_, base + from, base + size);
    } else {
      at = findAnyOfBefore<'&', '\r'>(text_, base + from, base + size);
    }
    return at - base;
  };
  size_t i = findSpecial(0);
  if (i >= size) return raw;
  const size_t capacity = kNulRule ? 3 * size : size;
  char* out = static_cast<char*>(arena_.allocate(capacity, 1));
  size_t written = 0;
  size_t copied = 0;
  auto copyUpTo = [&](size_t to) {
    std::memcpy(out + written, raw.data() + copied, to - copied);
    written += to - copied;
  };
  DecodedRef ref;
  while (i < size) {
    char c = raw[i];
    if (c == '\r') {
      copyUpTo(i);
      out[written++] = '\n';
      ++i;
      if (i < size && raw[i] == '\n') ++i;
      copied = i;
    } else if (kNulRule && c == '\0') {
      copyUpTo(i);
      std::memcpy(out + written, kReplacementUtf8.data(), kReplacementUtf8.size());
      written += kReplacementUtf8.size();
      copied = ++i;
    } else if (kKind != RunKind::Raw && decodeCharRef(raw, i, kContext, ref)) {
      copyUpTo(i);
      std::memcpy(out + written, ref.bytes, ref.size);
      written += ref.size;
      i += ref.length;
      copied = i;
    } else {
      ++i;
    }
    i = findSpecial(i);
  }
  if (copied == 0) {
    arena_.trim(out, capacity, 0);
    return raw;
  }
  copyUpTo(size);
  arena_.trim(out, capacity, written);
  return {out, written};
}

namespace {

// Lowers every letter of a doctype name: ASCII directly, other characters
// by their simple lower-case mapping; bytes that are not valid UTF-8 stay.
std::string lowerDoctypeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(asciiLower(c)));
      ++i;
      continue;
    }
    base::Utf8Char ch = base::decodeUtf8(name, i);
    if (!ch.valid) {
      out.push_back(name[i]);
      ++i;
      continue;
    }
    char buf[4];
    auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(ch.codePoint)));
    out.append(buf, writeUtf8(lower, buf));
    i += ch.length;
  }
  return out;
}

}  // namespace

DoctypeParts splitDoctype(std::string_view text) {
  DoctypeParts d;
  const size_t n = text.size();
  size_t p = 0;
  while (p < n && !isHtmlSpace(text[p])) ++p;
  d.rawName = text.substr(0, p);
  d.name = lowerDoctypeName(d.rawName);
  while (p < n && isHtmlSpace(text[p])) ++p;
  if (p == n) return d;
  enum class Keyword : uint8_t { None, Public, System };
  Keyword keyword = Keyword::None;
  if (startsWithNoCase(text, p, "public")) keyword = Keyword::Public;
  else if (startsWithNoCase(text, p, "system")) keyword = Keyword::System;
  if (keyword == Keyword::None) {
    d.wellFormed = false;
    return d;
  }
  p += 6;
  bool gotIdentifier = false;
  while (keyword != Keyword::None) {
    while (p < n && isHtmlSpace(text[p])) ++p;
    if (p >= n || (text[p] != '"' && text[p] != '\'')) {
      // Only whitespace may follow a lone public identifier.
      d.wellFormed = gotIdentifier && p >= n;
      return d;
    }
    char quote = text[p];
    size_t close = text.find(quote, p + 1);
    if (close == std::string_view::npos) close = n;
    std::string_view id = text.substr(p + 1, close - p - 1);
    p = close < n ? close + 1 : n;
    gotIdentifier = true;
    switch (keyword) {
      case Keyword::Public:
        d.publicId = id;
        d.hasPublic = true;
        keyword = Keyword::System;
        break;
      case Keyword::System:
        d.systemId = id;
        d.hasSystem = true;
        keyword = Keyword::None;
        break;
      case Keyword::None: break;
    }
  }
  // Nothing at all may follow the system identifier.
  d.wellFormed = p >= n;
  return d;
}

}  // namespace document
