#include "explorer/pane_rows.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cells/wrap.hpp"
#include "support/pieces_text.hpp"

namespace explorer {
namespace {

using testing_support::PiecesText;

// The rows breakLines gives, without the empty row after a final line feed.
std::vector<cells::DisplayRow> modelRows(std::string_view text, int width, bool eastAsian) {
  std::vector<cells::DisplayRow> rows = cells::breakLines(text, width, eastAsian);
  if (!text.empty() && text.back() == '\n') rows.pop_back();
  return rows;
}

// Random text from bits that take each path of the counting: short lines,
// long printable ASCII, control characters, tabs expanded, wide and
// combining characters, invalid bytes, CR LF and lone CR.
std::string randomText(std::mt19937& rng, int bits) {
  static const char* const kBits[] = {"a",  "bc",   "0123456789", " ",       "    ", "\n",       "\n",     "\r\n",
                                      "\r", "\x01", "\u4e00",     "e\u0301", "\xff", "\xc3\xa9", "\u00a7", "\x7f"};
  std::string text;
  for (int n = static_cast<int>(rng() % static_cast<unsigned>(bits)); n > 0; --n)
    text += kBits[rng() % std::size(kBits)];
  return text;
}

TEST(CountRows, AgreesWithBreakingIntoRows) {
  struct Case {
    std::string text;
    int width;
    size_t rows;
  };
  const Case cases[] = {
      {"", 3, 0},
      {"\n", 3, 1},
      {"abc", 3, 1},
      {"abcd", 3, 2},
      {"abc\n", 3, 1},
      {"abc\r\ndef\n\n", 3, 3},
      {std::string(10, 'x'), 1, 10},
      {"\xff\xff", 2, 1},  // two cells: fits a row of two
      {"a\rb", 2, 1},
  };
  std::vector<cells::DisplayRow> scratch;
  for (const Case& c : cases) EXPECT_EQ(countRows(c.text, c.width, false, scratch), c.rows) << c.text;
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    const std::string text = cells::expandTabs(randomText(rng, 60));
    const int width = 1 + static_cast<int>(rng() % 12);
    const bool eastAsian = rng() % 2 == 0;
    ASSERT_EQ(countRows(text, width, eastAsian, scratch), modelRows(text, width, eastAsian).size())
        << "[" << text << "] width " << width << (eastAsian ? " east asian" : "");
  }
}

// Random pieces, random widths, tiny segments and writes, budgets that run
// out: every count, every row text and every sum of rows is what breaking
// each piece whole gives, asked in any order and resumed after any stop.
TEST(PaneRows, AgreesWithBreakingEachPieceWhole) {
  std::mt19937 rng(5);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    std::string whole;
    const int lines = pick(30);
    for (int l = 0; l < lines; ++l) {
      whole +=
          pick(6) == 0 ? std::string(static_cast<size_t>(pick(200)), "ab\u4e00"[pick(2)]) : randomText(rng, 12);
      whole += '\n';
    }
    if (pick(2) == 0) whole += randomText(rng, 6);
    auto pieces = testing_support::cutAtLineFeeds(whole, [&] { return pick(3) == 0; });
    auto text = std::make_shared<PiecesText>(pieces);
    const int width = 1 + pick(10);
    const bool eastAsian = pick(2) == 0;
    PaneRows::Limits limits;
    limits.segmentBytes = static_cast<size_t>(1 + pick(40));
    limits.chunkBytes = static_cast<size_t>(1 + pick(30));
    limits.keptBytes = pick(2) == 0 ? 0 : 1 << 16;
    limits.layoutBytes = pick(2) == 0 ? 0 : 1 << 20;
    PaneRows rows(text, width, eastAsian, limits);
    ASSERT_EQ(rows.slots(), pieces.size() + 1);
    // The model: each piece's rows broken whole.
    std::vector<std::vector<std::string>> model;
    for (const std::string& piece : pieces) {
      const std::string expanded = cells::expandTabs(piece);
      model.emplace_back();
      for (const cells::DisplayRow& d : modelRows(expanded, width, eastAsian))
        model.back().push_back(expanded.substr(d.begin, d.end - d.begin));
    }
    const bool tail = !whole.empty() && whole.back() == '\n';
    model.push_back(tail ? std::vector<std::string>{""} : std::vector<std::string>{});
    // Asks until the answer comes, with a small budget each time.
    auto retry = [&](auto ask) -> typename decltype(ask(std::declval<Work&>()))::value_type {
      for (int tries = 0; tries < 100000; ++tries) {
        Work work(static_cast<size_t>(1 + pick(300)), std::chrono::steady_clock::time_point::max());
        auto answer = ask(work);
        if (answer) return *answer;
      }
      ADD_FAILURE() << "no answer";
      return typename decltype(ask(std::declval<Work&>()))::value_type();
    };
    for (int q = 0; q < 60; ++q) {
      const size_t slot = static_cast<size_t>(pick(static_cast<int>(rows.slots())));
      const std::vector<std::string>& m = model[slot];
      switch (pick(4)) {
        case 0:
          ASSERT_EQ(retry([&](Work& w) { return rows.rowsOf(slot, w); }), static_cast<long>(m.size()));
          break;
        case 1: {
          const long row = pick(static_cast<int>(m.size()) + 3);
          ASSERT_EQ(retry([&](Work& w) { return rows.hasRow(slot, row, w); }), row < static_cast<long>(m.size()));
          break;
        }
        case 2: {
          long before = 0;
          for (size_t k = 0; k < slot; ++k) before += static_cast<long>(model[k].size());
          ASSERT_EQ(retry([&](Work& w) { return rows.rowsBefore(slot, w); }), before);
          break;
        }
        default: {
          if (m.empty()) break;
          const long row = pick(static_cast<int>(m.size()));
          ASSERT_EQ(std::string(retry([&](Work& w) { return rows.rowText(slot, row, w); })),
                    m[static_cast<size_t>(row)])
              << "slot " << slot << " row " << row << " width " << width;
          break;
        }
      }
      if (pick(5) == 0) rows.trim();
    }
  }
}

// A draw asks for the rows of a piece one by one: a piece of one segment
// is written once to break it into rows and once for the segment's text,
// not again for each row.
TEST(PaneRows, RowsOfAPieceInTurnWriteItOnce) {
  std::string piece;
  for (int i = 0; i < 100; ++i) piece += "line " + std::to_string(i) + "\n";
  auto text = std::make_shared<PiecesText>(std::vector<std::string>{piece, "last"});
  PaneRows rows(text, 20, false, PaneRows::Limits{});
  Work work = Work::unlimited();
  for (long r = 0; r < 100; ++r) {
    ASSERT_EQ(rows.hasRow(0, r, work), true) << r;
    ASSERT_EQ(rows.rowText(0, r, work).value_or("?"), "line " + std::to_string(r));
  }
  EXPECT_EQ(text->writes, 2u);
}

// A growing text: pieces known so far are counted, the last slot only once
// the text is complete.
TEST(PaneRows, GrowsWithItsText) {
  auto text = std::make_shared<PiecesText>(std::vector<std::string>{"a\n", "b\n", "c\n"}, 1);
  PaneRows rows(text, 5, false, PaneRows::Limits{});
  Work work = Work::unlimited();
  EXPECT_EQ(rows.slots(), 1u);
  EXPECT_EQ(rows.rowsBefore(1, work), 1);
  text->grow(3, true);
  rows.grew();
  EXPECT_EQ(rows.slots(), 4u);
  EXPECT_EQ(rows.rowsBefore(4, work), 4);  // three rows and the empty last one
  EXPECT_EQ(rows.knownRowsBefore(4), 4);
}

}  // namespace
}  // namespace explorer
