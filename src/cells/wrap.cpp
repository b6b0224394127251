#include "cells/wrap.hpp"

#include <cstring>

#include "cells/cells.hpp"

namespace cells {

std::string expandTabs(std::string_view text) {
  std::string out;
  expandTabs(text, out);
  return out;
}

void expandTabs(std::string_view text, std::string& out) {
  size_t tabs = 0;
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)))) != nullptr; ++p) {
    ++tabs;
  }
  out.clear();
  if (tabs == 0) {
    out.assign(text);
    return;
  }
  out.reserve(text.size() + 3 * tabs);
  size_t from = 0;
  while (from < text.size()) {
    size_t tab = text.find('\t', from);
    if (tab == std::string_view::npos) {
      out.append(text.substr(from));
      break;
    }
    out.append(text.substr(from, tab - from));
    out.append("    ");
    from = tab + 1;
  }
}

namespace {

// Breaks one line, [begin, end) of `text`, into rows appended to `rows`,
// starting at `from` (the line's start, or where a row of it starts).
// Stops early, between two rows of the line, once `rows` holds `stopAt`
// rows; returns where it stopped, or `end` when the line is done.
size_t breakLine(std::string_view text, size_t begin, size_t from, size_t end, size_t lineNo, int width,
                 bool eastAsian, std::vector<DisplayRow>& rows, size_t stopAt) {
  if (begin == end) {
    rows.push_back(DisplayRow{begin, begin, lineNo, 0});
    return end;
  }
  std::string_view line = text.substr(begin, end - begin);
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  size_t rowStart = from - begin;
  int rowWidth = 0;
  size_t pos = rowStart;
  while (pos < n) {
    // A run of printable ASCII is taken in bulk: each byte is a cluster of
    // one cell, except that the run's last byte may combine with a non-ASCII
    // mark after it, so that byte goes through the cluster rules.
    if (rowWidth < width) {
      size_t run = pos;
      const size_t limit = pos + static_cast<size_t>(width - rowWidth);
      while (run < n && run < limit && bytes[run] >= 0x20 && bytes[run] < 0x7F) ++run;
      if (run < n && bytes[run] >= 0x80 && run > pos) --run;
      if (run > pos) {
        rowWidth += static_cast<int>(run - pos);
        pos = run;
        continue;
      }
    }
    ClusterInfo c = nextCluster(line, pos, eastAsian);
    const size_t length = c.length;
    const int w = c.width;
    if (rowWidth + w > width) {
      if (pos > rowStart) {
        rows.push_back(DisplayRow{begin + rowStart, begin + pos, lineNo, rowWidth});
        rowStart = pos;
        rowWidth = 0;
        if (rows.size() >= stopAt) return begin + pos;
      }
      if (w > width) {
        // Not even this one cluster fits: it is a row of its own.
        rows.push_back(DisplayRow{begin + pos, begin + pos + length, lineNo, w});
        pos += length;
        rowStart = pos;
        if (pos < n && rows.size() >= stopAt) return begin + pos;
        continue;
      }
    }
    rowWidth += w;
    pos += length;
  }
  if (pos > rowStart) rows.push_back(DisplayRow{begin + rowStart, begin + pos, lineNo, rowWidth});
  return end;
}

}  // namespace

std::vector<DisplayRow> breakLines(std::string_view text, int width, bool eastAsian) {
  std::vector<DisplayRow> rows;
  breakLines(text, width, eastAsian, rows);
  return rows;
}

void breakLines(std::string_view text, int width, bool eastAsian, std::vector<DisplayRow>& rows) {
  rows.clear();
  if (width >= 1 && !text.empty()) {
    // Rows are about one per line plus one per full width of text: reserving
    // that spares the copies of a growing list on large texts.
    size_t lineEnds = 0;
    for (const char *p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
      ++lineEnds;
    }
    rows.reserve(lineEnds + 1 + text.size() / static_cast<size_t>(width));
  }
  BreakState state;
  breakLinesUntil(text, width, eastAsian, rows, state, SIZE_MAX);
}

void breakLinesUntil(std::string_view text, int width, bool eastAsian, std::vector<DisplayRow>& rows,
                     BreakState& state, size_t stopAt) {
  if (width < 1 || text.empty()) state.done = true;
  while (!state.done && rows.size() < stopAt) {
    const size_t lineStart = state.lineStart;
    const void* hit = std::memchr(text.data() + state.pos, '\n', text.size() - state.pos);
    const size_t lf =
        hit == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    const size_t end = hit != nullptr && lf > lineStart && text[lf - 1] == '\r' ? lf - 1 : lf;
    const size_t stopped = breakLine(text, lineStart, state.pos, end, state.line, width, eastAsian, rows, stopAt);
    if (stopped < end) {
      state.pos = stopped;
    } else if (hit == nullptr) {
      state.done = true;
    } else {
      state.pos = lf + 1;
      state.lineStart = lf + 1;
      ++state.line;
    }
  }
}

}  // namespace cells
