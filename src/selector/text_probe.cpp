/*
 * Byte searches for the text tests. probeFor picks one byte that a text cannot occur without;
 * mayHold uses it to rule out raw text, and holds uses it to find candidate places in lower-cased
 * text. findAll lists every occurrence, and the two cut functions move a position off UTF-8
 * continuation bytes.
 */
#include "selector/text_probe.hpp"

#include <string.h>

#include <algorithm>

#include "base/ascii.hpp"

namespace selector {

bool containsBytes(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  return memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

// Short needles are searched directly; long ones with the Knuth-Morris-Pratt
// automaton, so that repetitive texts stay linear.
void findAll(std::string_view hay, std::string_view needle, std::vector<size_t>& out) {
  const size_t m = needle.size();
  if (m <= 8) {
    // Going on from p + 1 keeps overlapping occurrences: "aa" in "aaa" gives 0 and 1.
    for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + 1)) out.push_back(p);
    return;
  }
  std::vector<size_t> border(m, 0);  // longest proper border of needle[0..i]
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }
  for (size_t i = 0, k = 0; i < hay.size(); ++i) {
    while (k > 0 && hay[i] != needle[k]) k = border[k - 1];
    if (hay[i] == needle[k]) ++k;
    if (k == m) {
      out.push_back(i + 1 - m);
      // Falling back to the border keeps overlaps. After "aabaabaab" matches, k is 6, so three
      // more bytes "aab" complete the next match, 3 further on.
      k = border[k - 1];
    }
  }
}

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t cutAfter(std::string_view text, size_t want) {
  // With want 1, a text that starts with a two-byte character is cut at 2.
  size_t at = std::min(want, text.size());
  while (at < text.size() && isContinuationByte(text[at])) ++at;
  return at;
}

size_t cutBefore(std::string_view text, size_t from) {
  while (from < text.size() && isContinuationByte(text[from])) ++from;
  return from;
}

bool TextProbe::mayHold(std::string_view raw) const {
  if (!active) return true;
  // Most text nodes are short: a look at each byte costs less than a call.
  constexpr size_t kShort = 48;
  if (raw.size() <= kShort) {
    for (char c : raw) {
      // An upper of 0 means there is no second form; without that check a zero byte in the text
      // would count as a hit.
      if (c == lower || (c == upper && upper != 0)) return true;
    }
    return false;
  }
  if (memchr(raw.data(), lower, raw.size()) != nullptr) return true;
  return upper != 0 && memchr(raw.data(), upper, raw.size()) != nullptr;
}

bool TextProbe::holds(std::string_view hay, std::string_view text, size_t at) const {
  if (!active) return hay.find(text) != std::string_view::npos;
  const size_t m = text.size();
  // Starting at `at` keeps pos - at from wrapping below zero; a probe byte found earlier would
  // leave no room for the bytes of the text before it.
  for (size_t from = at; from < hay.size();) {
    const void* hit = memchr(hay.data() + from, lower, hay.size() - from);
    if (hit == nullptr) return false;
    const size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - hay.data());
    if (pos - at + m <= hay.size() && memcmp(hay.data() + pos - at, text.data(), m) == 0) return true;
    from = pos + 1;
  }
  return false;
}

TextProbe probeFor(std::string_view text) {
  // Letters from rare to common in running text, without i and k.
  constexpr std::string_view kLetters = "zqxjvwbygfpmhucdlsrtnoae";
  for (char c : kLetters) {
    // The first letter in this order wins, so "quick" is probed by q and Q, 32 apart in ASCII.
    if (text.find(c) != std::string_view::npos) return {true, c, static_cast<char>(c - 32)};
  }
  for (char c : text) {
    // Reached only when i and k are the only lower-case letters, if there are any: "ki 42" is
    // probed by 4, while "kiki" gets no probe.
    if (static_cast<unsigned char>(c) < 0x80 && !base::isAsciiAlpha(c) && c != ' ') return {true, c, 0};
  }
  return {};
}

}  // namespace selector
