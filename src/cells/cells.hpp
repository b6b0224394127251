#pragma once
// The character-cell rules that every printing on screen follows: how a text
// divides into extended grapheme clusters, how many terminal cells a cluster
// takes, and the East Asian setting that decides ambiguous widths.
//
// Texts are byte strings; a byte that is not part of a valid UTF-8 sequence
// counts as one U+FFFD character everywhere here. Control characters (U+0000
// to U+001F, U+007F to U+009F) are always clusters of their own (except CR LF,
// one cluster) of width 0, so a printer that skips clusters of width 0 never
// lets one reach the terminal as a control sequence.

#include <cstddef>
#include <string_view>

#include "base/environment.hpp"

namespace cells {

// The environment variable that forces the East Asian setting: when set and
// not empty, "1" turns it on and any other value off.
inline constexpr std::string_view kEastAsianVariable = "SIVO_EAST_ASIAN";

// Whether `cp` is a control character: U+0000 to U+001F or U+007F to U+009F.
constexpr bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The East Asian setting for the given environment: kEastAsianVariable first,
// then the locale (the first non-empty of LC_ALL, LC_CTYPE and LANG): on for
// the CJK character sets (jis, eucjp, euckr, euccn, sjis, cp932, cp51932,
// cp936, cp949, cp950, big5, gbk, gb2312) and for UTF-8 locales whose value
// begins with "ja", "ko" or "zh" (unless the modifier is cjk_narrow); off for
// "C", "POSIX", "C.*", "C-*", every other locale and no locale at all.
// Computed once at start by the caller and passed down as `eastAsian`.
bool eastAsianSetting(const base::EnvLookup& env);

// One cluster found in a text: its length in bytes and its width in cells.
struct ClusterInfo {
  size_t length;
  int width;
};

// The cluster that starts at byte `pos` of `text` (pos < text.size(), and pos
// on a cluster boundary): its byte length (at least 1) and its width (0, 1 or
// 2; the width of its first code point whose width is not 0). Runs in time
// proportional to the cluster's length; ASCII text takes a fast path.
ClusterInfo nextCluster(std::string_view text, size_t pos, bool eastAsian);

// The byte offset where the cluster ending at `pos` begins (0 < pos <=
// text.size(), pos on a cluster boundary); 0 for pos == 0. Scans from the
// start of the text, so it is linear in `pos` (meant for one-line fields).
size_t previousClusterStart(std::string_view text, size_t pos);

// The width in cells of one code point under the cell-width rule: 0 for
// control characters, format characters such as U+00AD and combining marks;
// 2 for Wide and Fullwidth; for Ambiguous 2 when `eastAsian` is on, else 1;
// 1 for everything else.
int codePointWidth(char32_t cp, bool eastAsian);

// The width of a text: the sum of its clusters' widths.
int textWidth(std::string_view text, bool eastAsian);

}  // namespace cells
