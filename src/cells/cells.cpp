#include "cells/cells.hpp"

#include <array>
#include <string>

#include "base/ascii.hpp"
#include "base/locale.hpp"
#include "base/utf8.hpp"
#include "cells/unicode.hpp"

namespace cells {

namespace {

// A locale name of the form "ll" or "lll", optionally followed by "_CC".
bool isLanguageTerritory(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && base::isAsciiLower(name[i])) ++i;
  if (i < 2 || i > 3) return false;
  if (i == name.size()) return true;
  return name.size() == i + 3 && name[i] == '_' && base::isAsciiUpper(name[i + 1]) &&
         base::isAsciiUpper(name[i + 2]);
}

// The state of one cluster being scanned forward, enough to apply the
// extended grapheme cluster boundary rules between its last code point and
// the next one.
struct ClusterScan {
  GraphemeBreak last = GraphemeBreak::Other;
  // Regional indicators seen in a row at the end of the cluster.
  int regionalRun = 0;
  // 1 after Extended_Pictographic Extend*, 2 after that and a ZWJ.
  int emoji = 0;

  void take(char32_t cp, GraphemeBreak gb) {
    // Extended_Pictographic characters all have the break class Other and
    // start at U+00A9.
    if (gb == GraphemeBreak::Other && cp >= 0xA9 && isExtendedPictographic(cp)) {
      emoji = 1;
    } else if (gb == GraphemeBreak::Extend && emoji == 1) {
      emoji = 1;
    } else if (gb == GraphemeBreak::ZWJ && emoji == 1) {
      emoji = 2;
    } else {
      emoji = 0;
    }
    regionalRun = gb == GraphemeBreak::RegionalIndicator ? regionalRun + 1 : 0;
    last = gb;
  }

  // Whether a cluster boundary lies between the scanned code points and `cp`.
  bool breaksBefore(char32_t cp, GraphemeBreak next) const {
    using G = GraphemeBreak;
    if (last == G::CR && next == G::LF) return false;                                                     // GB3
    if (last == G::CR || last == G::LF || last == G::Control) return true;                                // GB4
    if (next == G::CR || next == G::LF || next == G::Control) return true;                                // GB5
    if (last == G::L && (next == G::L || next == G::V || next == G::LV || next == G::LVT)) return false;  // GB6
    if ((last == G::LV || last == G::V) && (next == G::V || next == G::T)) return false;                  // GB7
    if ((last == G::LVT || last == G::T) && next == G::T) return false;                                   // GB8
    if (next == G::Extend || next == G::ZWJ) return false;                                                // GB9
    if (next == G::SpacingMark) return false;                                                             // GB9a
    if (last == G::Prepend) return false;                                                                 // GB9b
    if (emoji == 2 && isExtendedPictographic(cp)) return false;                                           // GB11
    if (last == G::RegionalIndicator && next == G::RegionalIndicator) {
      return regionalRun % 2 == 0;  // GB12, GB13: regional indicators pair up
    }
    return true;  // GB999
  }
};

bool isAsciiPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

bool eastAsianSetting(const base::EnvLookup& env) {
  if (auto forced = env(kEastAsianVariable); forced && !forced->empty()) {
    return *forced == "1";
  }
  const std::string locale = base::ctypeLocale(env);
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.") ||
      locale.starts_with("C-")) {
    return false;
  }
  if (base::asciiLower(locale).ends_with("@cjk_narrow")) return false;
  // After a language and territory the character set follows the "."; any
  // other value names a character set as a whole (up to its modifier).
  const base::LocaleParts parts = base::splitLocale(locale);
  const std::string charset = base::asciiLower(parts.charset && isLanguageTerritory(parts.name)
                                                   ? *parts.charset
                                                   : std::string_view(locale).substr(0, locale.find('@')));
  static constexpr std::array<std::string_view, 13> kCjkCharsets = {"jis",   "eucjp",   "euckr", "euccn", "sjis",
                                                                    "cp932", "cp51932", "cp936", "cp949", "cp950",
                                                                    "big5",  "gbk",     "gb2312"};
  for (std::string_view c : kCjkCharsets) {
    if (charset == c) return true;
  }
  if (charset == "utf-8" || charset == "utf8") {
    return locale.starts_with("ja") || locale.starts_with("ko") || locale.starts_with("zh");
  }
  return false;
}

int codePointWidth(char32_t cp, bool eastAsian) {
  if (cp < 0x7F) return cp >= 0x20 ? 1 : 0;
  if (isZeroWidth(cp)) return 0;
  switch (eastAsianWidthOf(cp)) {
    case EastAsianWidth::Wide: return 2;
    case EastAsianWidth::Ambiguous: return eastAsian ? 2 : 1;
    case EastAsianWidth::Narrow: return 1;
  }
  return 1;
}

ClusterInfo nextCluster(std::string_view text, size_t pos, bool eastAsian) {
  auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b = byteAt(pos);
  // ASCII fast path: a boundary lies between two ASCII characters unless
  // they are CR LF.
  if (b < 0x80 && (pos + 1 == text.size() || byteAt(pos + 1) < 0x80)) {
    if (b == '\r' && pos + 1 < text.size() && byteAt(pos + 1) == '\n') return {2, 0};
    return {1, isAsciiPrintable(b) ? 1 : 0};
  }
  base::Utf8Char ch = base::decodeUtf8(text, pos);
  ClusterScan scan;
  scan.take(ch.codePoint, graphemeBreakOf(ch.codePoint));
  int width = codePointWidth(ch.codePoint, eastAsian);
  size_t end = pos + ch.length;
  while (end < text.size()) {
    base::Utf8Char next = base::decodeUtf8(text, end);
    GraphemeBreak gb =
        next.codePoint < 0x80 && next.codePoint >= 0x20 ? GraphemeBreak::Other : graphemeBreakOf(next.codePoint);
    if (scan.breaksBefore(next.codePoint, gb)) break;
    scan.take(next.codePoint, gb);
    if (width == 0) width = codePointWidth(next.codePoint, eastAsian);
    end += next.length;
  }
  return {end - pos, width};
}

size_t previousClusterStart(std::string_view text, size_t pos) {
  size_t start = 0;
  size_t at = 0;
  while (at < pos && at < text.size()) {
    start = at;
    at += nextCluster(text, at, false).length;
  }
  return start;
}

int textWidth(std::string_view text, bool eastAsian) {
  int total = 0;
  for (size_t pos = 0; pos < text.size();) {
    ClusterInfo c = nextCluster(text, pos, eastAsian);
    total += c.width;
    pos += c.length;
  }
  return total;
}

}  // namespace cells
