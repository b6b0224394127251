#include "explorer/wrap.hpp"

#include <cstring>

#include "explorer/cells.hpp"

namespace explorer {

std::string expandTabs(std::string_view text) {
  std::string out;
  expandTabs(text, out);
  return out;
}

void expandTabs(std::string_view text, std::string& out) {
  size_t tabs = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)))) != nullptr;
       ++p) {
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

// Breaks one line, [begin, end) of `text`, into rows appended to `rows`.
void breakLine(std::string_view text, size_t begin, size_t end, size_t lineNo, int width,
               bool eastAsian, std::vector<DisplayRow>& rows) {
  if (begin == end) {
    rows.push_back(DisplayRow{begin, begin, lineNo, 0});
    return;
  }
  std::string_view line = text.substr(begin, end - begin);
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  size_t rowStart = 0;
  int rowWidth = 0;
  size_t pos = 0;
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
      }
      if (w > width) {
        // Not even this one cluster fits: it is a row of its own.
        rows.push_back(DisplayRow{begin + pos, begin + pos + length, lineNo, w});
        pos += length;
        rowStart = pos;
        continue;
      }
    }
    rowWidth += w;
    pos += length;
  }
  if (pos > rowStart) rows.push_back(DisplayRow{begin + rowStart, begin + pos, lineNo, rowWidth});
}

}  // namespace

std::vector<DisplayRow> breakLines(std::string_view text, int width, bool eastAsian) {
  std::vector<DisplayRow> rows;
  breakLines(text, width, eastAsian, rows);
  return rows;
}

void breakLines(std::string_view text, int width, bool eastAsian, std::vector<DisplayRow>& rows) {
  rows.clear();
  if (width < 1 || text.empty()) return;
  // Rows are about one per line plus one per full width of text: reserving
  // that spares the copies of a growing list on large texts.
  size_t lineEnds = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
    ++lineEnds;
  }
  rows.reserve(lineEnds + 1 + text.size() / static_cast<size_t>(width));
  size_t lineNo = 0;
  size_t from = 0;
  while (true) {
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    if (hit == nullptr) {
      breakLine(text, from, text.size(), lineNo, width, eastAsian, rows);
      break;
    }
    size_t lf = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    size_t end = lf > from && text[lf - 1] == '\r' ? lf - 1 : lf;
    breakLine(text, from, end, lineNo, width, eastAsian, rows);
    ++lineNo;
    from = lf + 1;
  }
}

}  // namespace explorer
