// Breaking arbitrary bytes into clusters and display rows and printing them
// into a grid. The first byte holds the East Asian setting, the column and
// the width to print in (and to break rows at); the rest is the text.
// Cluster lengths must sum to the text's length, widths lie in 0..2 and sum
// to textWidth, printing stays inside its cells and no control character
// reaches a cell. Rows follow each other without gaps inside a line, fit the
// width unless they are one cluster, and breaking in steps gives exactly the
// rows of breaking at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "cells/cells.hpp"
#include "cells/wrap.hpp"
#include "terminal/cell_grid.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool eastAsian = (data[0] & 1) != 0;
  int x = ((data[0] >> 1) & 7) - 2;       // -2 to 5
  int width = ((data[0] >> 4) & 15) * 2;  // 0 to 30
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  size_t sum = 0;
  int widthSum = 0;
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < text.size();) {
    cells::ClusterInfo c = cells::nextCluster(text, pos, eastAsian);
    check(c.length >= 1 && c.length <= text.size() - pos);
    check(c.width >= 0 && c.width <= 2);
    starts.push_back(pos);
    pos += c.length;
    sum += c.length;
    widthSum += c.width;
  }
  check(sum == text.size());
  check(cells::textWidth(text, eastAsian) == widthSum);
  if (text.size() <= 256) {
    size_t prev = 0;
    for (size_t s : starts) {
      if (s > 0) check(cells::previousClusterStart(text, s) == prev);
      prev = s;
    }
    if (!text.empty()) check(cells::previousClusterStart(text, text.size()) == starts.back());
  }

  if (text.size() <= 4096) {
    const int rowsWidth = (data[0] >> 4) & 15;
    std::vector<cells::DisplayRow> rows = cells::breakLines(text, rowsWidth, eastAsian);
    check(!rows.empty() || rowsWidth < 1 || text.empty());
    for (size_t i = 0; i < rows.size(); ++i) {
      const cells::DisplayRow& r = rows[i];
      check(r.begin <= r.end && r.end <= text.size());
      check(r.width <= rowsWidth || cells::nextCluster(text, r.begin, eastAsian).length == r.end - r.begin);
      if (i > 0) {
        const cells::DisplayRow& p = rows[i - 1];
        check(r.line == p.line || r.line == p.line + 1);
        check(r.line == p.line ? r.begin == p.end : r.begin > p.end);
      }
    }
    std::vector<cells::DisplayRow> stepped;
    cells::BreakState state;
    const size_t step = 1 + size % 4;
    while (!state.done) cells::breakLinesUntil(text, rowsWidth, eastAsian, stepped, state, stepped.size() + step);
    check(stepped == rows);
  }

  terminal::CellGrid grid(24, 2);
  terminal::Style style;
  int used = terminal::printText(grid, x, 1, width, text, style, eastAsian);
  check(used >= 0 && used <= width);
  for (int row = 0; row < grid.height(); ++row) {
    for (int col = 0; col < grid.width(); ++col) {
      const terminal::Cell& cell = grid.cell(col, row);
      if (row == 0 || col < x || col >= x + used) check(cell == terminal::Cell());
      check(cell.width <= 2);
      check(!cell.cluster.empty() || cell.width == 0);
      for (size_t i = 0; i < cell.cluster.size();) {
        base::Utf8Char ch = base::decodeUtf8(cell.cluster, i);
        check(ch.valid && !isControl(ch.codePoint));
        i += ch.length;
      }
    }
  }
  return 0;
}
