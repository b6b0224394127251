#pragma once
// The Unicode character data the cell rules need, taken from ICU: grapheme
// cluster break classes, Extended_Pictographic, East Asian Width and the
// general categories that make a code point take no cell.

#include <cstdint>

namespace cells {

// Grapheme_Cluster_Break property values (Unicode Standard Annex #29).
enum class GraphemeBreak : uint8_t {
  Other,
  CR,
  LF,
  Control,
  Extend,
  ZWJ,
  RegionalIndicator,
  Prepend,
  SpacingMark,
  L,
  V,
  T,
  LV,
  LVT,
};

// The Grapheme_Cluster_Break class of `cp`.
GraphemeBreak graphemeBreakOf(char32_t cp);

// Whether `cp` has the Extended_Pictographic property.
bool isExtendedPictographic(char32_t cp);

// East Asian Width classes (Unicode Standard Annex #11), reduced to what the
// cell-width rule distinguishes.
enum class EastAsianWidth : uint8_t {
  Narrow,  // Neutral, Narrow and Halfwidth
  Wide,    // Wide and Fullwidth
  Ambiguous,
};

// The East Asian Width class of `cp`.
EastAsianWidth eastAsianWidthOf(char32_t cp);

// Whether `cp` takes no cell of its own: a control character (U+0000 to
// U+001F, U+007F to U+009F), a format character (general category Cf, such
// as U+00AD) or a non-spacing or enclosing combining mark (Mn, Me).
bool isZeroWidth(char32_t cp);

}  // namespace cells
