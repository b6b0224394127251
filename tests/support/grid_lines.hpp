#pragma once
// Reading a CellGrid back as text, for comparing drawn screens in tests.

#include <map>
#include <string>
#include <vector>

#include "terminal/cell_grid.hpp"

namespace testing_support {

using Lines = std::vector<std::string>;

// Each row of the grid as one string of its cells' clusters; the cell that a
// two-cell cluster covers is skipped.
Lines gridLines(const terminal::CellGrid& grid);

// Each row as one letter per cell (the covered cell of a two-cell cluster
// skipped, like gridLines) naming the cell's style by `letters`; a style
// missing from the map gives '?'.
Lines gridStyles(const terminal::CellGrid& grid, const std::map<char, terminal::Style>& letters);

// The explorer's styles by letter: W white on black (frames and pane text,
// which share one style), L label, I field (input), B blank widget cell
// (default on black), D default (never drawn).
const std::map<char, terminal::Style>& explorerStyleLetters();

}  // namespace testing_support
