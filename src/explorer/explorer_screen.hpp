#pragma once
// ExplorerScreen: the framed layout of one column and two rows that fills the
// terminal, with SelectorInput on top and ResultPane below, and the focus
// that decides which of the two receives keys.

#include <optional>
#include <string>
#include <string_view>

#include "explorer/result_pane.hpp"
#include "explorer/selector_input.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/events.hpp"

namespace explorer {

// Which widget receives keys.
enum class Focus { Input, Pane };

// Writes the frame character `frame` into cell (x, y) of `grid` by the
// junction rule: over another of the eleven light box-drawing characters the
// cell gets the one whose arms are the union of both; over anything else the
// character with the higher code point stays. The cell always takes the
// frame colours. A cell outside the grid is skipped.
void putFrameCell(terminal::CellGrid& grid, int x, int y, char32_t frame);

// Draws the frame around `area`: lines just above, below, left and right of
// it and corners in the four diagonal cells, each through putFrameCell.
void drawFrame(terminal::CellGrid& grid, const terminal::Rect& area);

// The rectangles of the two widgets in a terminal of `width` x `height`.
terminal::Rect inputArea(int width, int height);
terminal::Rect paneArea(int width, int height);

class ExplorerScreen {
 public:
  // Owns both widgets. The focus starts with SelectorInput. `eastAsian` is
  // the East Asian width setting, for the placeholder.
  ExplorerScreen(SelectorInput input, ResultPane pane, bool eastAsian = false);
  ExplorerScreen(const ExplorerScreen&) = delete;
  ExplorerScreen& operator=(const ExplorerScreen&) = delete;

  SelectorInput& input() { return input_; }
  ResultPane& pane() { return pane_; }

  Focus focus() const { return focus_; }
  // Takes the focus from its holder and gives it to `to`.
  void setFocus(Focus to);
  // Moves the focus to the other widget.
  void toggleFocus() { setFocus(focus_ == Focus::Input ? Focus::Pane : Focus::Input); }

  // A text shown in the pane's place, over its rows, while the pane holds
  // nothing to show yet (the document is still loading): unlike a text of
  // the pane's own it leaves the pane's scroll state alone. Broken into rows
  // at the pane's width, white on black; empty for none.
  void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }

  // A short ASCII note on the work under way ("searching..."), drawn in the
  // label's colours at the right end of the pane's last row, over the
  // text; empty for none. Drawn only when the row is wider than the note.
  void setNote(std::string note) { note_ = std::move(note); }
  const std::string& note() const { return note_; }

  // Passes `key` to the focused widget, provided that widget was drawn by the
  // last draw (it has at least one column and one row); otherwise drops it.
  void deliverKey(const terminal::KeyEvent& key);

  // Draws the whole layout over the grid, whose size is the terminal's:
  // hides the cursor, draws each widget that has at least one column and one
  // row (SelectorInput places the cursor while focused), the placeholder
  // and the note, then the frames.
  // Frame cells are not cleared first; the junction rule joins them with the
  // previous frame's.
  void draw(terminal::CellGrid& grid);

 private:
  SelectorInput input_;
  ResultPane pane_;
  Focus focus_ = Focus::Input;
  bool eastAsian_;
  std::string placeholder_;
  std::string note_;
  // The size of the last draw; nothing is drawn before the first.
  int width_ = 0;
  int height_ = 0;
};

}  // namespace explorer
