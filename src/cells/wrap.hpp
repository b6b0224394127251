#pragma once
// How a pane's text becomes lines and display rows: tabs are four spaces,
// lines end at each line feed and each carriage return directly followed by a
// line feed, and each line is broken into rows of whole clusters at the
// view's width (never at word boundaries).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cells {

// The text with every tab (byte 9) replaced by four spaces; there are no tab
// stops. Every other byte is kept as it is.
std::string expandTabs(std::string_view text);

// The same into `out`, replacing its content and reusing its capacity.
void expandTabs(std::string_view text, std::string& out);

// One display row: the byte range [begin, end) of the (tab-expanded) text it
// shows, the number of its line (from 0), and its width in cells.
struct DisplayRow {
  size_t begin = 0;
  size_t end = 0;
  size_t line = 0;
  int width = 0;

  bool operator==(const DisplayRow&) const = default;
};

// Breaks `text` (tabs already expanded) into display rows for a view `width`
// cells wide. The text is split into lines at "\n" and "\r\n" (the line ends
// belong to no row; a lone "\r" stays in its line); an empty text has no
// lines, a text ending in a line end has an empty last line. An empty line is
// one empty row. Otherwise a row takes the longest run of whole clusters
// whose widths sum to at most `width` (clusters of width 0 right after a full
// row still join it); a cluster wider than the whole view becomes a row of
// its own. A width below 1 gives no rows at all. Linear in the text's size.
std::vector<DisplayRow> breakLines(std::string_view text, int width, bool eastAsian);

// The same into `rows`, replacing its content and reusing its capacity.
void breakLines(std::string_view text, int width, bool eastAsian, std::vector<DisplayRow>& rows);

// Where breaking a text into rows stands: the byte where the next row
// starts, the start and number of its line, and whether the whole text is
// broken.
struct BreakState {
  size_t pos = 0;
  size_t lineStart = 0;
  size_t line = 0;
  bool done = false;
};

// Breaks `text` as breakLines does, in steps: goes on from `state` (a fresh
// state for the start), appending rows to `rows` until it holds at least
// `stopAt` rows or the text is done, and leaves `state` at the next row.
// Breaking in any number of steps gives exactly the rows of one call.
void breakLinesUntil(std::string_view text, int width, bool eastAsian, std::vector<DisplayRow>& rows,
                     BreakState& state, size_t stopAt);

}  // namespace cells
