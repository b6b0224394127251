#include "terminal/key_decoder.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace terminal {

namespace {

// A control sequence as terminals send them for keys: CSI (ESC "[", then
// parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F and one final byte
// 0x40-0x7E; the Linux console's ESC "[[" takes one more byte) or SS3 (ESC
// "O", parameter bytes and one final byte). The length of the complete
// sequence at the start of `s`, 0 when `s` could still become one, -1 when it
// is none. Longer runs than any terminal sends are no sequence.
long controlSequence(std::string_view s) {
  constexpr size_t kLongest = 32;
  if (s.size() < 2) return s == "\x1b" ? 0 : -1;
  if (s[0] != '\x1b' || (s[1] != '[' && s[1] != 'O')) return -1;
  bool csi = s[1] == '[';
  size_t i = 2;
  if (csi && s.size() > 2 && s[2] == '[') {
    if (s.size() == 3) return 0;
    unsigned char c = static_cast<unsigned char>(s[3]);
    return c >= 0x40 && c <= 0x7E ? 4 : -1;
  }
  const size_t end = std::min(s.size(), kLongest);
  while (i < end && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  if (csi) {
    while (i < end && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  }
  if (i >= kLongest) return -1;
  if (i == s.size()) return 0;
  unsigned char c = static_cast<unsigned char>(s[i]);
  return c >= 0x40 && c <= 0x7E ? static_cast<long>(i + 1) : -1;
}

}  // namespace

KeyDecoder::KeyDecoder(const KeyTable& table, bool utf8, bool mouse) : table_(table), utf8_(utf8), mouse_(mouse) {}

void KeyDecoder::feed(std::string_view bytes, std::vector<TermEvent>& out,
                      std::chrono::steady_clock::time_point now) {
  buf_.append(bytes);
  decode(false, out, now);
}

void KeyDecoder::timeout(std::vector<TermEvent>& out, std::chrono::steady_clock::time_point now) {
  decode(true, out, now);
}

void KeyDecoder::emitKey(KeyCode code, char32_t ch, Modifiers mods, std::vector<TermEvent>& out,
                         std::chrono::steady_clock::time_point now) {
  KeyEvent k;
  k.code = code;
  k.character = ch;
  k.modifiers = mods;
  if (altPrefix_) k.modifiers |= kModAlt;
  altPrefix_ = false;
  k.time = now;
  out.emplace_back(k);
}

long KeyDecoder::mouseReport(size_t pos) const {
  std::string_view s = std::string_view(buf_).substr(pos);
  if (s.size() < 3) return std::string_view("\x1b[M").substr(0, s.size()) == s ? 0 : -1;
  if (s.substr(0, 3) == "\x1b[M") return s.size() >= 6 ? 6 : 0;  // X10: three bytes follow
  if (s.substr(0, 3) == "\x1b[<") {
    // SGR: digits ; digits ; digits then M or m
    int fields = 1;
    for (size_t i = 3; i < s.size(); ++i) {
      char c = s[i];
      if (c >= '0' && c <= '9') continue;
      if (c == ';' && fields < 3) {
        ++fields;
        continue;
      }
      if ((c == 'M' || c == 'm') && fields == 3) return static_cast<long>(i + 1);
      return -1;
    }
    return 0;
  }
  return -1;
}

void KeyDecoder::decode(bool expired, std::vector<TermEvent>& out, std::chrono::steady_clock::time_point now) {
  size_t pos = 0;
  while (pos < buf_.size()) {
    unsigned char b = static_cast<unsigned char>(buf_[pos]);
    if (b >= 0x20 && b < 0x7F) {
      emitKey(kKeyCharacter, b, 0, out, now);
      ++pos;
      continue;
    }
    if (b == 0x7F) {
      emitKey(kKeyBackspace127, 0, 0, out, now);
      ++pos;
      continue;
    }
    if (b >= 0x80) {
      if (!utf8_) {
        ++pos;  // not a character of US-ASCII: dropped
        continue;
      }
      base::Utf8Char ch = base::decodeUtf8(buf_, pos);
      // An incomplete character waits for its remaining bytes however long
      // they take: the Escape wait does not apply to it.
      if (ch.truncated) break;
      if (ch.valid) emitKey(kKeyCharacter, ch.codePoint, 0, out, now);
      pos += ch.length;  // an invalid sequence is consumed without an event
      continue;
    }
    std::string_view rest = std::string_view(buf_).substr(pos);
    KeyTable::Match m = table_.longestPrefixOf(rest);
    if (m.length > 0) {
      switch (m.entry.kind) {
        case KeyEntry::Kind::Key: emitKey(m.entry.code, 0, m.entry.modifiers, out, now); break;
        case KeyEntry::Kind::PasteStart: out.emplace_back(PasteEvent{PasteEvent::Mark::Start}); break;
        case KeyEntry::Kind::PasteEnd: out.emplace_back(PasteEvent{PasteEvent::Mark::End}); break;
      }
      pos += m.length;
      continue;
    }
    long mouse = mouse_ ? mouseReport(pos) : -1;
    long sequence = controlSequence(rest);
    if (!expired && (table_.couldStart(rest) || mouse == 0 || sequence == 0)) break;
    if (mouse > 0) {
      pos += static_cast<size_t>(mouse);  // mouse reporting is never on: dropped
      continue;
    }
    if (sequence > 0) {
      // A key the table does not know (a modified arrow under a description
      // without those forms, say): one key that does nothing, rather than
      // Alt and the sequence's bytes typed as characters.
      emitKey(kKeyUnknown, 0, 0, out, now);
      pos += static_cast<size_t>(sequence);
      continue;
    }
    if (b == 0x1B) {
      if (rest.size() == 1) {
        // A lone Escape; it also ends a pending Alt prefix (ESC ESC is one Escape).
        altPrefix_ = false;
        emitKey(kKeyEscape, 0, 0, out, now);
      } else {
        altPrefix_ = true;
      }
      ++pos;
      continue;
    }
    bool plain = b == 0x08 || b == 0x09 || b == 0x0D;
    emitKey(b, 0, plain ? 0 : kModCtrl, out, now);
    ++pos;
  }
  buf_.erase(0, pos);
}

}  // namespace terminal
