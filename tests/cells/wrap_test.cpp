#include "cells/wrap.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cells {
namespace {

using Rows = std::vector<std::string>;

// The text of each display row of `text` (tabs expanded first) at `width`.
Rows rowTexts(std::string_view text, int width, bool eastAsian = false) {
  std::string expanded = expandTabs(text);
  Rows out;
  for (const DisplayRow& r : breakLines(expanded, width, eastAsian)) {
    out.push_back(expanded.substr(r.begin, r.end - r.begin));
  }
  return out;
}

TEST(Wrap, ExpandTabs) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"\t", "    "},
      {"ab\tcd", "ab    cd"},  // no tab stops: four spaces wherever it stands
      {"\t\t", "        "},
      {"a\r\n\tb\t", "a\r\n    b    "},
  };
  for (const Case& c : cases) EXPECT_EQ(expandTabs(c.text), c.want) << c.text;
}

TEST(Wrap, LinesAndRows) {
  struct Case {
    std::string_view text;
    int width;
    Rows want;
  };
  const Case cases[] = {
      {"", 5, {}},     // an empty text has no lines
      {"abc", 0, {}},  // no width, no rows
      {"abc", -3, {}},
      {"abc", 5, {"abc"}},
      {"abc\n", 5, {"abc", ""}},  // a final line end leaves an empty line
      {"\n", 5, {"", ""}},
      {"a\r\nb", 5, {"a", "b"}},  // CR LF ends a line
      {"a\rb", 5, {"a\rb"}},      // a lone CR stays in the line
      {"a\r\r\nb", 5, {"a\r", "b"}},
      {"a\n\nb", 5, {"a", "", "b"}},
      {"abcde", 5, {"abcde"}},        // exactly the width: one row
      {"abcdef", 5, {"abcde", "f"}},  // one more: a second row of one cluster
      {"abcdefghijk", 5, {"abcde", "fghij", "k"}},
      {"ab cd ef", 4, {"ab c", "d ef"}},          // never at word boundaries
      {"a\tb", 3, {"a  ", "  b"}},                // a tab is four spaces, broken like them
      {"abcde\u0301f", 5, {"abcde\u0301", "f"}},  // a mark after a full row joins it
      {"abcd\u00e9", 5, {"abcd\u00e9"}},
      {"a\u0301bc\u0301d", 2, {"a\u0301b", "c\u0301d"}},  // marks after ASCII inside runs
      {"abc\u0301", 2, {"ab", "c\u0301"}},
      {"\u4e00\u4e01\u4e02", 4, {"\u4e00\u4e01", "\u4e02"}},  // wide characters take two cells
      {"a\u4e00b", 2, {"a", "\u4e00", "b"}},                  // a wide cluster that does not fit moves down
      {"\u4e00x", 1, {"\u4e00", "x"}},                        // wider than the view: a row of its own
      {"ab\rcd", 2, {"ab\r", "cd"}},                          // the CR takes no cell
      {"ab\xff\xfe", 3, {"ab\xff", "\xfe"}},                  // invalid bytes are a cell each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rowTexts(c.text, c.width), c.want) << "text=" << c.text << " width=" << c.width;
  }
}

TEST(Wrap, RowsRecordLineAndWidth) {
  std::string text = "abc\u4e00\n\nxy";
  std::vector<DisplayRow> rows = breakLines(text, 4, false);
  std::vector<DisplayRow> want = {
      {0, 3, 0, 3},   // "abc": the wide character does not fit after it
      {3, 6, 0, 2},   // the wide character
      {7, 7, 1, 0},   // the empty line
      {8, 10, 2, 2},  // "xy"
  };
  EXPECT_EQ(rows, want);
}

TEST(Wrap, EastAsianSettingWidensAmbiguous) {
  // U+00B1 is of ambiguous width.
  EXPECT_EQ(rowTexts("\u00b1\u00b1\u00b1", 4, false), (Rows{"\u00b1\u00b1\u00b1"}));
  EXPECT_EQ(rowTexts("\u00b1\u00b1\u00b1", 4, true), (Rows{"\u00b1\u00b1", "\u00b1"}));
}

TEST(Wrap, LongSingleLine) {
  std::string line(100000, 'x');
  std::vector<DisplayRow> rows = breakLines(line, 80, false);
  ASSERT_EQ(rows.size(), 1250u);
  EXPECT_EQ(rows.back().begin, 99920u);
  EXPECT_EQ(rows.back().end, 100000u);
  EXPECT_EQ(rows.back().line, 0u);
}

// Breaking in steps of any size, stopping between rows of a line or between
// lines, gives exactly the rows of breaking at once.
TEST(Wrap, BreakingInStepsGivesTheSameRows) {
  std::mt19937 rng(7);
  const char* const bits[] = {
      "a", "bc", " ", "\n", "\n", "\r\n", "\r", "\u4e00", "e\u0301", "\xff", "\U0001F1E9\U0001F1EA", "\u200d"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = static_cast<int>(rng() % 30); n > 0; --n) text += bits[rng() % std::size(bits)];
    const int width = static_cast<int>(rng() % 6);
    const bool eastAsian = rng() % 4 == 0;
    std::vector<DisplayRow> whole = breakLines(text, width, eastAsian);
    std::vector<DisplayRow> stepped;
    BreakState state;
    for (int guard = 0; !state.done && guard < 1000; ++guard) {
      breakLinesUntil(text, width, eastAsian, stepped, state, stepped.size() + 1 + rng() % 3);
    }
    ASSERT_TRUE(state.done);
    ASSERT_EQ(stepped, whole) << "text=" << text << " width=" << width;
  }
}

}  // namespace
}  // namespace cells
