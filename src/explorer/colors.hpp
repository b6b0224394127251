#pragma once
// The explorer's colours: palette indices, never text attributes. Black is
// palette colour 0, not the terminal's default background, so the explorer
// looks the same on a terminal with a light default background.

#include "terminal/cell_grid.hpp"

namespace explorer {

inline constexpr terminal::Color kBlack = terminal::Color::palette(0);
inline constexpr terminal::Color kYellow = terminal::Color::palette(11);
inline constexpr terminal::Color kBlue = terminal::Color::palette(12);
inline constexpr terminal::Color kWhite = terminal::Color::palette(15);

// Frame lines and junctions.
inline constexpr terminal::Style kFrameStyle{kWhite, kBlack, 0};
// SelectorInput's label.
inline constexpr terminal::Style kLabelStyle{kYellow, kBlack, 0};
// SelectorInput's field area and its text.
inline constexpr terminal::Style kFieldStyle{kWhite, kBlue, 0};
// ResultPane's text.
inline constexpr terminal::Style kTextStyle{kWhite, kBlack, 0};
// Cells of a widget that hold no text.
inline constexpr terminal::Style kBlankStyle{terminal::Color::defaultColor(), kBlack, 0};

}  // namespace explorer
