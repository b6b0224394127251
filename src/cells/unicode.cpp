/*
 * Looks up properties of single code points in ICU and maps them onto this namespace's own enums,
 * so callers need no ICU types. The functions keep no state between calls. Cluster scanning uses
 * the break classes, while codePointWidth asks isZeroWidth before the East Asian class, so a wide
 * combining mark such as U+302A takes no cell.
 */
#include "cells/unicode.hpp"

#include <unicode/uchar.h>

#include "cells/cells.hpp"

namespace cells {

GraphemeBreak graphemeBreakOf(char32_t cp) {
  switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_CR: return GraphemeBreak::CR;
    case U_GCB_LF: return GraphemeBreak::LF;
    case U_GCB_CONTROL: return GraphemeBreak::Control;
    case U_GCB_EXTEND: return GraphemeBreak::Extend;
    case U_GCB_ZWJ: return GraphemeBreak::ZWJ;
    case U_GCB_REGIONAL_INDICATOR: return GraphemeBreak::RegionalIndicator;
    case U_GCB_PREPEND: return GraphemeBreak::Prepend;
    case U_GCB_SPACING_MARK: return GraphemeBreak::SpacingMark;
    case U_GCB_L: return GraphemeBreak::L;
    case U_GCB_V: return GraphemeBreak::V;
    case U_GCB_T: return GraphemeBreak::T;
    case U_GCB_LV: return GraphemeBreak::LV;
    case U_GCB_LVT: return GraphemeBreak::LVT;
    default: return GraphemeBreak::Other;  // ICU's enum, not ours: E_BASE etc. are unused since Unicode 11
  }
}

bool isExtendedPictographic(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
}

EastAsianWidth eastAsianWidthOf(char32_t cp) {
  switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH: return EastAsianWidth::Wide;
    case U_EA_AMBIGUOUS: return EastAsianWidth::Ambiguous;
    default: return EastAsianWidth::Narrow;
  }
}

bool isZeroWidth(char32_t cp) {
  if (isControl(cp)) return true;
  // Below U+0300 the soft hyphen is the only such character besides the controls, which spares a
  // lookup.
  if (cp < 0x300) return cp == 0xAD;
  int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
  // Spacing marks (Mc) are left out of the mask, so they keep a width.
  return (mask & (U_GC_CF_MASK | U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

}  // namespace cells
