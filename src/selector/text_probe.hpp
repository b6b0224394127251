#pragma once
// Byte searches behind the text tests: a plain substring test, every
// occurrence of a text, the cutting of UTF-8 text at character starts, and
// the rarest-letter probe that lets a ":contains" walk skip text nodes that
// cannot hold its text.

#include <cstddef>
#include <string_view>
#include <vector>

namespace selector {

// Whether `needle` occurs in `hay`; linear in both (glibc's memmem uses the
// two-way algorithm), whatever the texts. An empty needle occurs everywhere.
bool containsBytes(std::string_view hay, std::string_view needle);

// Appends every start of `needle` (not empty) in `hay`, overlapping ones
// included, in increasing order. Linear in both, also for repetitive texts.
void findAll(std::string_view hay, std::string_view needle, std::vector<size_t>& out);

// The end of the first `want` bytes of `text`, moved past the rest of a
// UTF-8 sequence cut there: lower-casing that prefix gives a prefix of the
// lower-cased text.
size_t cutAfter(std::string_view text, size_t want);

// `from`, moved forward to the start of a character: lower-casing from
// there gives a suffix of the lower-cased text.
size_t cutBefore(std::string_view text, size_t from);

// A byte of a lower-cased ":contains" text that the raw text of a node must
// hold, in one of at most two forms, for its lower-cased form to hold the
// text. Lower-case mapping takes no character outside ASCII to an ASCII
// byte other than "i" (from U+0130) and "k" (from U+212A), so any other
// ASCII byte of the text comes from itself or its upper-case letter.
struct TextProbe {
  bool active = false;  // false: no byte qualifies, every text may hold it
  char lower = 0;
  char upper = 0;  // 0 when the byte has no upper-case form

  // Whether the raw (not lower-cased) `raw` may hold the text.
  bool mayHold(std::string_view raw) const;

  // Whether lower-cased `hay` holds `text`, whose probe byte is at
  // text[at]: candidates are found by the rare probe byte rather than by
  // the text's first byte.
  bool holds(std::string_view hay, std::string_view text, size_t at) const;
};

// The probe of the lower-cased `text`: its rarest letter in running text
// (other than i and k), else its first ASCII byte that is neither a letter
// nor a space, else none.
TextProbe probeFor(std::string_view text);

}  // namespace selector
