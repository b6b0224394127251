#pragma once
// ResultPane: the read-only, scrollable text area below the selector field.
// It shows a text broken into display rows at its width, scrolls with its
// keys, and can follow the end of its text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/wrap.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/events.hpp"

namespace explorer {

class ResultPane {
 public:
  // Started in a new thread after every replacement of the text.
  using ChangeHandler = std::function<void()>;

  // An empty pane: no text, first shown row -1, follow-end flag clear, page
  // size 0, no change handler. `eastAsian` is the East Asian width setting.
  explicit ResultPane(bool eastAsian = false);

  // Replaces the whole text (tabs become four spaces; lines end at "\n" and
  // "\r\n"). Keeps the first shown row and the follow-end flag. Afterwards,
  // when a change handler is set, starts it in a new detached thread; the
  // handler must therefore only touch state that outlives the pane.
  void replaceText(std::string_view text);

  // Sets the handler started after each later replacement.
  void setChangeHandler(ChangeHandler handler);

  // Applies one key to the scroll state: Up/k, Down/j, Page Up/Ctrl-B, Page
  // Down/Ctrl-F, Home/g, End/G; modifiers are ignored and every other key
  // does nothing. Returns whether the key is one of these.
  bool onKey(const terminal::KeyEvent& key);

  // Draws the visible rows into `area` of `grid`: fills it with blanks on
  // black, breaks the text again if it or the width changed since the last
  // draw, notes the height as the page size, adjusts the scroll position
  // and prints the rows from the first shown row in white on black. Never
  // places the cursor.
  void draw(terminal::CellGrid& grid, const terminal::Rect& area);

  // Sets and clears the focus flag, which changes nothing on screen.
  void focus() { focused_ = true; }
  void blur() { focused_ = false; }
  bool focused() const { return focused_; }

  // The scroll state, for tests and the explorer: the first shown row (-1
  // until the first draw with rows), the follow-end flag, the page size.
  long firstRow() const { return first_; }
  bool followEnd() const { return followEnd_; }
  int pageSize() const { return page_; }
  // The text as shown (tabs expanded) and its display rows as of the last
  // draw.
  std::string_view text() const { return text_; }
  const std::vector<DisplayRow>& rows() const { return rows_; }
  // How many times the text has been broken into display rows.
  int breaks() const { return breaks_; }

 private:
  bool eastAsian_;
  std::string text_;
  // The display rows for rowsWidth_; stale when rowsValid_ is false.
  std::vector<DisplayRow> rows_;
  int rowsWidth_ = 0;
  bool rowsValid_ = false;
  int breaks_ = 0;
  long first_ = -1;
  bool followEnd_ = false;
  int page_ = 0;
  bool focused_ = false;
  ChangeHandler onChange_;
};

}  // namespace explorer
