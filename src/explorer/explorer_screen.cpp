/*
 * Lays out and draws two stacked widgets with frames, and passes keys to the one that holds the
 * focus. A draw stores the grid's size, and key delivery works out the same rectangles from it, so
 * a widget with no room gets no keys. Within a draw the widgets come first, then the placeholder
 * and note over the pane, and the frames last. Frame cells are merged with what the grid already
 * holds, which joins the two boxes along the line they share.
 */
#include "explorer/explorer_screen.hpp"

#include <array>

#include "base/utf8.hpp"
#include "cells/cells.hpp"
#include "cells/wrap.hpp"
#include "explorer/colors.hpp"

namespace explorer {

namespace {

// The arms of a box-drawing character.
constexpr unsigned kUp = 1;
// Each arm is its own bit, so OR-ing two masks gives the union of two characters' arms.
constexpr unsigned kDown = 2;
constexpr unsigned kLeft = 4;
constexpr unsigned kRight = 8;

struct BoxChar {
  char32_t cp;
  unsigned arms;
};

// Holds every combination of two or more arms, so the union of any two entries is itself an entry.
constexpr std::array<BoxChar, 11> kBoxChars = {{
    {U'\u2500', kLeft | kRight},                // ─
    {U'\u2502', kUp | kDown},                   // │
    {U'\u250C', kDown | kRight},                // ┌
    {U'\u2510', kDown | kLeft},                 // ┐
    {U'\u2514', kUp | kRight},                  // └
    {U'\u2518', kUp | kLeft},                   // ┘
    {U'\u251C', kUp | kDown | kRight},          // ├
    {U'\u2524', kUp | kDown | kLeft},           // ┤
    {U'\u252C', kDown | kLeft | kRight},        // ┬
    {U'\u2534', kUp | kLeft | kRight},          // ┴
    {U'\u253C', kUp | kDown | kLeft | kRight},  // ┼
}};

// Zero means that `cp` is not in the table, since each entry has at least two arms.
unsigned armsOf(char32_t cp) {
  for (const BoxChar& b : kBoxChars) {
    if (b.cp == cp) return b.arms;
  }
  return 0;
}

// The cross is the fallback for a mask outside the table, which a union of two entries never
// gives.
char32_t boxWithArms(unsigned arms) {
  for (const BoxChar& b : kBoxChars) {
    if (b.arms == arms) return b.cp;
  }
  return U'\u253C';
}

}  // namespace

void putFrameCell(terminal::CellGrid& grid, int x, int y, char32_t frame) {
  if (!grid.contains(x, y)) return;
  const std::string& current = grid.cell(x, y).cluster;
  // An empty cell counts as a blank, and only the first code point of a cluster is compared.
  char32_t have = current.empty() ? U' ' : base::decodeUtf8(current, 0).codePoint;
  char32_t put = frame;
  if (have != frame) {
    unsigned haveArms = armsOf(have);
    if (haveArms != 0) {
      // Where the input's lower left corner └ (1|8) meets the pane's upper left corner ┌ (2|8),
      // the union 11 gives ├.
      put = boxWithArms(haveArms | armsOf(frame));
    } else if (have > frame) {
      put = have;
    }
  }
  std::string bytes;
  base::encodeUtf8(put, bytes);
  grid.setCell(x, y, bytes, kFrameStyle, 1);
}

void drawFrame(terminal::CellGrid& grid, const terminal::Rect& area) {
  // The four lines lie one cell outside `area`. In an 80x24 terminal the input's frame spans
  // columns 0 to 79 and rows 0 to 2, and the pane's rows 2 to 23, so row 2 belongs to both.
  const int left = area.x - 1;
  const int right = area.x + area.width;
  const int top = area.y - 1;
  const int bottom = area.y + area.height;
  for (int x = area.x; x < right; ++x) {
    putFrameCell(grid, x, top, U'\u2500');
    putFrameCell(grid, x, bottom, U'\u2500');
  }
  for (int y = area.y; y < bottom; ++y) {
    putFrameCell(grid, left, y, U'\u2502');
    putFrameCell(grid, right, y, U'\u2502');
  }
  putFrameCell(grid, left, top, U'\u250C');
  putFrameCell(grid, right, top, U'\u2510');
  putFrameCell(grid, left, bottom, U'\u2514');
  putFrameCell(grid, right, bottom, U'\u2518');
}

terminal::Rect inputArea(int width, int height) {
  (void)height;
  // The height plays no part, so in a terminal one row high this area lies below the grid.
  return terminal::Rect{1, 1, width < 3 ? 0 : width - 2, 1};
}

terminal::Rect paneArea(int width, int height) {
  // Four rows go to the three horizontal frame lines and the input's row, so a height of 5 leaves
  // the pane one row.
  return terminal::Rect{1, 3, width < 3 ? 0 : width - 2, height < 5 ? 0 : height - 4};
}

namespace {

bool isDrawn(const terminal::Rect& r) { return r.width >= 1 && r.height >= 1; }

// `text` broken into the rows of `area`, from its top, as far as they go.
void drawPlaceholder(terminal::CellGrid& grid, const terminal::Rect& area, const std::string& text,
                     bool eastAsian) {
  const std::vector<cells::DisplayRow> rows = cells::breakLines(text, area.width, eastAsian);
  for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(area.height); ++i) {
    const std::string_view row = std::string_view(text).substr(rows[i].begin, rows[i].end - rows[i].begin);
    terminal::printText(grid, area.x, area.y + static_cast<int>(i), area.width, row, kTextStyle, eastAsian);
  }
}

// The note, with a blank on each side, ends at the right edge of `area`'s
// last row; a row not wider than that keeps its text. Notes are ASCII, so
// the East Asian setting plays no part.
void drawNote(terminal::CellGrid& grid, const terminal::Rect& area, const std::string& note) {
  constexpr bool eastAsian = false;
  const std::string padded = " " + note + " ";
  const int width = cells::textWidth(padded, eastAsian);
  // "searching..." is 14 cells wide with its blanks, so it needs an area of at least 15 columns.
  if (width >= area.width) return;
  const int x = area.x + area.width - width;
  const int y = area.y + area.height - 1;
  for (int i = 0; i < width; ++i) grid.setCell(x + i, y, " ", kLabelStyle, 1);
  terminal::printText(grid, x, y, width, padded, kLabelStyle, eastAsian);
}

}  // namespace

ExplorerScreen::ExplorerScreen(SelectorInput input, ResultPane pane, bool eastAsian)
    : input_(std::move(input)), pane_(std::move(pane)), eastAsian_(eastAsian) {
  // `focus_` already names the input here, but only this call tells the widget that it has the
  // focus.
  setFocus(Focus::Input);
}

// The holder is blurred before `focus_` changes; setting the same focus again blurs and refocuses
// that widget.
void ExplorerScreen::setFocus(Focus to) {
  switch (focus_) {
    case Focus::Input: input_.blur(); break;
    case Focus::Pane: pane_.blur(); break;
  }
  focus_ = to;
  switch (focus_) {
    case Focus::Input: input_.focus(); break;
    case Focus::Pane: pane_.focus(); break;
  }
}

// Before the first draw both sizes are 0, so neither widget has an area and keys are dropped.
void ExplorerScreen::deliverKey(const terminal::KeyEvent& key) {
  switch (focus_) {
    case Focus::Input:
      if (isDrawn(inputArea(width_, height_))) input_.onKey(key);
      // The field's frame goes out before the pane's work goes on.
      pane_.hurryNextDraw();
      break;
    case Focus::Pane:
      if (isDrawn(paneArea(width_, height_))) pane_.onKey(key);
      break;
  }
}

void ExplorerScreen::draw(terminal::CellGrid& grid) {
  // Kept for deliverKey, which must judge by the size last drawn.
  width_ = grid.width();
  height_ = grid.height();
  // Must precede the input's draw, which places the cursor again while it is focused.
  grid.hideCursor();
  const terminal::Rect in = inputArea(width_, height_);
  const terminal::Rect out = paneArea(width_, height_);
  if (isDrawn(in)) input_.draw(grid, in);
  if (isDrawn(out)) pane_.draw(grid, out);
  if (isDrawn(out) && !placeholder_.empty()) drawPlaceholder(grid, out, placeholder_, eastAsian_);
  if (isDrawn(out) && !note_.empty()) drawNote(grid, out, note_);
  if (isDrawn(in)) drawFrame(grid, in);
  if (isDrawn(out)) drawFrame(grid, out);
  // A terminal too low for the field's row has no place for the cursor.
  if (auto c = grid.cursor(); c && !grid.contains(c->x, c->y)) grid.hideCursor();
}

}  // namespace explorer
