/*
 * Turns a drawn grid into one string per row, either of its text or of letters for its styles, so
 * that a test can compare whole screens.
 */
#include "support/grid_lines.hpp"

#include "explorer/colors.hpp"

namespace testing_support {

Lines gridLines(const terminal::CellGrid& grid) {
  Lines out;
  for (int y = 0; y < grid.height(); ++y) {
    std::string line;
    for (int x = 0; x < grid.width(); ++x) {
      const terminal::Cell& c = grid.cell(x, y);
      line += c.cluster;
      // Steps over the covered cell: in a row of four cells with a wide cluster at x = 1, the loop
      // reads x = 0, 1 and 3.
      if (c.width == 2) ++x;
    }
    out.push_back(std::move(line));
  }
  return out;
}

Lines gridStyles(const terminal::CellGrid& grid, const std::map<char, terminal::Style>& letters) {
  Lines out;
  for (int y = 0; y < grid.height(); ++y) {
    std::string line;
    for (int x = 0; x < grid.width(); ++x) {
      const terminal::Cell& c = grid.cell(x, y);
      char letter = '?';
      for (const auto& [l, style] : letters) {
        // The search goes on after a match, so of two letters with an equal style the later in map
        // order wins.
        if (style == c.style) letter = l;
      }
      line += letter;
      if (c.width == 2) ++x;
    }
    out.push_back(std::move(line));
  }
  return out;
}

const std::map<char, terminal::Style>& explorerStyleLetters() {
  static const std::map<char, terminal::Style> letters = {
      {'W', explorer::kTextStyle},  {'L', explorer::kLabelStyle}, {'I', explorer::kFieldStyle},
      {'B', explorer::kBlankStyle}, {'D', terminal::Style{}},
  };
  return letters;
}

}  // namespace testing_support
