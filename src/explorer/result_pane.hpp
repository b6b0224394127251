#pragma once
// ResultPane: the read-only, scrollable text area below the selector field.
// It shows a text broken into display rows at its width, scrolls with its
// keys, and can follow the end of its text. Rows are broken only as far as
// the view needs them: a view at the top of a text needs its first rows, one
// that follows the end its last rows, so a huge result shows at once.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cells/wrap.hpp"
#include "explorer/pane_text.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/events.hpp"

namespace explorer {

class ResultPane {
 public:
  // Run on the pane's notifier thread after replacements of the text.
  using ChangeHandler = std::function<void()>;

  // An empty pane: no text, first shown row -1, follow-end flag clear, page
  // size 0, no change handler. `eastAsian` is the East Asian width setting.
  // Broken pieces out of sight are kept until they take `keptBytes` bytes.
  explicit ResultPane(bool eastAsian = false, size_t keptBytes = kKeptBytes);
  // Stops the notifier thread, waiting for a handler that runs to return.
  ~ResultPane();
  // Movable (the notifier thread moves with the pane), not copyable.
  ResultPane(ResultPane&&) noexcept;
  ResultPane& operator=(ResultPane&&) noexcept;

  static constexpr size_t kKeptBytes = 64u << 20;

  // Replaces the whole text (tabs become four spaces; lines end at "\n" and
  // "\r\n"). Keeps the first shown row and the follow-end flag. Afterwards,
  // when a change handler is set, has it run on the notifier thread: at once
  // when it is idle, or once more after the run under way, so that however
  // many replacements come while it runs they give one more run, and a run
  // always starts after the last replacement. Never waits for the handler.
  void replaceText(std::string_view text);

  // The same with a text made of pieces, which the pane holds on to and
  // asks for piece by piece as its rows are needed.
  void replaceText(std::shared_ptr<const PaneText> text);

  // Sets the handler run after each later replacement, and starts the one
  // notifier thread that runs it for as long as the pane lives (a handler set
  // before is stopped first). The handler runs outside the event loop and
  // must touch only state that is safe to use from another thread; it must
  // return in the end, since destroying the pane waits for it. Fails with
  // "cannot start a thread: " and the system's reason when the thread cannot
  // be started; the pane then has no handler.
  base::Result<void> setChangeHandler(ChangeHandler handler);

  // Applies one key to the scroll state: Up/k, Down/j, Page Up/Ctrl-B, Page
  // Down/Ctrl-F, Home/g, End/G; modifiers are ignored and every other key
  // does nothing. Returns whether the key is one of these.
  bool onKey(const terminal::KeyEvent& key);

  // Draws the visible rows into `area` of `grid`: fills it with blanks on
  // black, breaks the text again if it or the width changed since the last
  // draw (as far as the view needs), notes the height as the page size,
  // adjusts the scroll position and prints the rows from the first shown row
  // in white on black. Never places the cursor.
  void draw(terminal::CellGrid& grid, const terminal::Rect& area);

  // Sets and clears the focus flag, which changes nothing on screen.
  void focus() { focused_ = true; }
  void blur() { focused_ = false; }
  bool focused() const { return focused_; }

  // The scroll state, for tests and the explorer: the first shown row (-1
  // until the first draw with rows), the follow-end flag, the page size.
  // While the flag is set, the first shown row is the last page's first
  // row, which may mean breaking the whole text to count its rows.
  long firstRow();
  bool followEnd() const { return followEnd_; }
  int pageSize() const { return page_; }
  // The whole text as shown (tabs expanded), and the number of its display
  // rows at the width of the last draw (breaking all of it if need be).
  std::string text() const;
  long rowCount();
  // How many times breaking the text into rows started anew, after a
  // replacement or a change of width.
  int breaks() const { return breaks_; }

 private:
  // One piece of the text broken into rows, so far as `state` says: its text
  // with tabs expanded (owned, or a view into the PaneText), and its rows.
  struct BrokenPiece {
    std::string owned;
    std::string_view text;
    std::vector<cells::DisplayRow> rows;
    cells::BreakState state;
  };

  void resetRows(int width);
  // Piece `i` with at least `need` rows broken, or all of them.
  const BrokenPiece& rowsOf(size_t i, size_t need);
  // The rows known from the top: those of the counted pieces and those
  // broken so far of the piece after them.
  long frontKnown() const;
  // Number of rows of piece `i`.
  long piecesRows(size_t i);
  // Counts pieces from the front until `rows` rows are known or all pieces
  // are counted.
  void countFront(long rows);
  // Counts pieces from the back likewise.
  void countBack(long rows);
  bool allCounted() const;
  // Makes the front count cover every piece (after countBack has met it).
  void countAll();
  // The piece holding row `row` (a front-counted row), and its index in it.
  std::pair<size_t, size_t> locate(long row) const;
  // Drops kept pieces outside [keepFrom, keepTo] once they take too much
  // memory.
  void trimKept(size_t keepFrom, size_t keepTo);
  // Sets first_ from the end when the flag left it open.
  void settleFirst();
  // Every display row of `text` at `width`, counted without keeping them.
  long countRows(const PaneText& text, int width);
  void printRow(terminal::CellGrid& grid, const terminal::Rect& area, int y, const BrokenPiece& piece,
                const cells::DisplayRow& row);

  // The thread that runs the change handler.
  class Notifier;

  bool eastAsian_;
  size_t keptLimit_;
  std::shared_ptr<const PaneText> text_;
  size_t pieces_ = 0;
  // Rows per piece at rowsWidth_ (-1 until counted); valid when rowsValid_.
  std::vector<long> pieceRows_;
  std::vector<std::unique_ptr<BrokenPiece>> kept_;
  std::vector<size_t> keptList_;
  size_t keptBytes_ = 0;
  // Pieces [0, frontPieces_) are counted, and frontStarts_[i] is the first
  // row of piece i; frontRows_ rows in all.
  size_t frontPieces_ = 0;
  std::vector<long> frontStarts_;
  long frontRows_ = 0;
  // Pieces [pieces_ - backPieces_, pieces_) are counted: backRows_ rows.
  size_t backPieces_ = 0;
  long backRows_ = 0;
  int rowsWidth_ = 0;
  bool rowsValid_ = false;
  std::string scratch_;
  int breaks_ = 0;
  long first_ = -1;
  // Set when a draw showed the last page without knowing how many rows come
  // before it: first_ then holds only the rows scrolled down since, and the
  // row number is worked out when it is needed, from openText_ (the text of
  // that draw, when it has been replaced since) at openWidth_ and openPage_.
  bool firstOpen_ = false;
  std::shared_ptr<const PaneText> openText_;
  int openWidth_ = 0;
  int openPage_ = 0;
  bool followEnd_ = false;
  int page_ = 0;
  bool focused_ = false;
  std::unique_ptr<Notifier> notifier_;
};

}  // namespace explorer
