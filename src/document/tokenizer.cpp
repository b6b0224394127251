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

// Bytes that end a tag name: whitespace, "/" and ">".
constexpr std::array<bool, 256> makeTagNameStops() {
  std::array<bool, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = isHtmlSpace(c) || c == '/' || c == '>';
  return t;
}
// Bytes that end an attribute name: whitespace, "/", "=" and ">".
constexpr std::array<bool, 256> makeAttrNameStops() {
  std::array<bool, 256> t = makeTagNameStops();
  t['='] = true;
  return t;
}
constexpr std::array<bool, 256> kTagNameStop = makeTagNameStops();
constexpr std::array<bool, 256> kAttrNameStop = makeAttrNameStops();

// Whether `s` at `pos` starts with `word` (lower-case ASCII) in any ASCII case.
bool startsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
  return s.size() - pos >= word.size() && base::equalsIgnoringAsciiCase(s.substr(pos, word.size()), word);
}

size_t findByte(std::string_view s, size_t from, char c) {
  if (from >= s.size()) return s.size();
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
}

Token makeToken(TokenKind kind, std::string_view data) {
  Token t;
  t.kind = kind;
  t.data = data;
  return t;
}

}  // namespace

TokenStream::TokenStream(std::string_view text, Arena& arena) : text_(text), arena_(arena) {
  attrs_.reserve(16);
}

void TokenStream::setCdataAllowed(bool allowed) { cdataAllowed_ = allowed; }

void TokenStream::cancelRawText() { state_ = State::Data; }

Token TokenStream::next() {
  const size_t n = text_.size();
  for (;;) {
    if (pos_ >= n) return Token{};
    switch (state_) {
      case State::Data: {
        bool needsRewrite = false;
        size_t markup = findMarkup(pos_, needsRewrite);
        if (markup > pos_) {
          std::string_view raw = text_.substr(pos_, markup - pos_);
          pos_ = markup;
          return makeToken(TokenKind::Text, needsRewrite ? rewrite(raw, RunKind::Text) : raw);
        }
        Token tok;
        if (readMarkup(tok)) return tok;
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
        if (!raw.empty()) return makeToken(TokenKind::Text, rewrite(raw, kind));
        continue;
      }
      case State::PlainText: {
        std::string_view raw = text_.substr(pos_);
        pos_ = n;
        return makeToken(TokenKind::Text, rewrite(raw, RunKind::Raw));
      }
    }
  }
}

// Data state: the index of the next "<" that starts markup (or the end),
// noting whether the text before it holds "&" or CR.
size_t TokenStream::findMarkup(size_t from, bool& needsRewrite) const {
  const size_t n = text_.size();
  size_t i = from;
  for (;;) {
    i = findAnyOf<'<', '&', '\r'>(text_, i);
    if (i >= n) return n;
    if (text_[i] != '<') {
      needsRewrite = true;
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
  const char* t = text_.data();
  const size_t n = text_.size();
  size_t p = pos_ + (endTag ? 2 : 1);
  size_t nameStart = p;
  bool upper = false;
  while (p < n && !kTagNameStop[static_cast<unsigned char>(t[p])]) {
    upper |= isAsciiUpper(static_cast<unsigned char>(t[p]));
    ++p;
  }
  if (p >= n) {
    pos_ = n;
    return false;
  }
  std::string_view rawName = text_.substr(nameStart, p - nameStart);
  attrs_.clear();
  for (;;) {
    // Before attribute name state; a "/" not followed by ">" is skipped.
    while (p < n && (isHtmlSpace(t[p]) || t[p] == '/')) ++p;
    if (p >= n) {
      pos_ = n;
      return false;
    }
    if (t[p] == '>') break;
    // Attribute name state. A "=" here gives an empty name.
    size_t keyStart = p;
    bool keyUpper = false;
    while (p < n && !kAttrNameStop[static_cast<unsigned char>(t[p])]) {
      keyUpper |= isAsciiUpper(static_cast<unsigned char>(t[p]));
      ++p;
    }
    size_t keyEnd = p;
    // After attribute name state.
    while (p < n && isHtmlSpace(t[p])) ++p;
    if (p >= n) {
      pos_ = n;
      return false;
    }
    size_t valueStart = p;
    size_t valueEnd = p;
    if (t[p] == '=') {
      // Before attribute value state.
      ++p;
      while (p < n && isHtmlSpace(t[p])) ++p;
      if (p >= n) {
        pos_ = n;
        return false;
      }
      char quote = t[p];
      if (quote == '"' || quote == '\'') {
        size_t close = findByte(text_, p + 1, quote);
        if (close >= n) {
          pos_ = n;
          return false;
        }
        valueStart = p + 1;
        valueEnd = close;
        p = close + 1;
      } else {
        // Attribute value (unquoted) state.
        valueStart = p;
        while (p < n && !isHtmlSpace(t[p]) && t[p] != '>') ++p;
        if (p >= n) {
          pos_ = n;
          return false;
        }
        valueEnd = p;
      }
    }
    // An attribute without a name is dropped with its value; end tags keep
    // no attributes.
    if (keyEnd == keyStart || endTag) continue;
    attrs_.emplace_back(lowered(text_.substr(keyStart, keyEnd - keyStart), keyUpper),
                        rewrite(text_.substr(valueStart, valueEnd - valueStart), RunKind::Attribute));
  }
  // p is at the closing ">".
  tok.kind = endTag ? TokenKind::EndTag : TokenKind::StartTag;
  tok.data = lowered(rawName, upper);
  tok.selfClosing = !endTag && t[p - 1] == '/';
  pos_ = p + 1;
  if (endTag) return true;
  if (!attrs_.empty()) {
    NodeAttr* copy = arena_.makeArray<NodeAttr>(attrs_.size());
    std::copy(attrs_.begin(), attrs_.end(), copy);
    tok.attrs = {copy, attrs_.size()};
  }
  // The tokenizer's own switch after the start tags of elements whose
  // content is not parsed as markup.
  std::string_view name = tok.data;
  State next = State::Data;
  switch (name.size()) {
    case 3:
      if (name == "xmp") next = State::RawText;
      break;
    case 5:
      if (name == "title") next = State::RcData;
      else if (name == "style") next = State::RawText;
      break;
    case 6:
      if (name == "script") next = State::ScriptData;
      else if (name == "iframe") next = State::RawText;
      break;
    case 7:
      if (name == "noembed") next = State::RawText;
      break;
    case 8:
      if (name == "textarea") next = State::RcData;
      else if (name == "noframes" || name == "noscript") next = State::RawText;
      break;
    case 9:
      if (name == "plaintext") next = State::PlainText;
      break;
    default:
      break;
  }
  if (next != State::Data) {
    state_ = next;
    rawName_ = name;
  }
  return true;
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
  auto c = static_cast<unsigned char>(text_[pos + 2 + len]);
  return isHtmlSpace(c) || c == '/' || c == '>';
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
    bool match = q - p == 6 && startsWithNoCase(text_, p, "script") && q < n &&
                 (isHtmlSpace(t[q]) || t[q] == '/' || t[q] == '>');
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

std::string_view TokenStream::lowered(std::string_view name, bool hasUpper) {
  if (!hasUpper) return name;
  char* p = static_cast<char*>(arena_.allocate(name.size(), 1));
  for (size_t i = 0; i < name.size(); ++i) p[i] = static_cast<char>(asciiLower(static_cast<unsigned char>(name[i])));
  return {p, name.size()};
}

// Applies the line-ending rule, the NUL rule (comment, RCDATA, raw text,
// CDATA) and character references (all but raw text) to a run of input.
// Returns the run itself when nothing changes, else a copy in the arena.
std::string_view TokenStream::rewrite(std::string_view raw, RunKind kind) {
  auto findSpecial = [&](size_t from) -> size_t {
    switch (kind) {
      case RunKind::Text:
      case RunKind::Attribute:
        return findAnyOf<'&', '\r'>(raw, from);
      case RunKind::Comment:
        return findAnyOf<'&', '\r', '\0'>(raw, from);
      case RunKind::Raw:
        return findAnyOf<'\r', '\0'>(raw, from);
    }
    return raw.size();
  };
  const RefContext context = kind == RunKind::Attribute ? RefContext::Attribute : RefContext::Text;
  size_t i = findSpecial(0);
  if (i >= raw.size()) return raw;
  std::string& out = scratch_;
  out.clear();
  size_t copied = 0;
  bool changed = false;
  DecodedRef ref;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == '\r') {
      out.append(raw.data() + copied, i - copied);
      out.push_back('\n');
      ++i;
      if (i < raw.size() && raw[i] == '\n') ++i;
      copied = i;
      changed = true;
    } else if (c == '\0') {
      out.append(raw.data() + copied, i - copied);
      out.append(kReplacementUtf8);
      copied = ++i;
      changed = true;
    } else if (decodeCharRef(raw, i, context, ref)) {
      out.append(raw.data() + copied, i - copied);
      out.append(ref.text());
      i += ref.length;
      copied = i;
      changed = true;
    } else {
      ++i;
    }
    i = findSpecial(i);
  }
  if (!changed) return raw;
  out.append(raw.data() + copied, raw.size() - copied);
  return arena_.copy(out);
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
      case Keyword::None:
        break;
    }
  }
  // Nothing at all may follow the system identifier.
  d.wellFormed = p >= n;
  return d;
}

}  // namespace document
