#pragma once
// ResultPane: the read-only, scrollable text area below the selector field.
// It shows a text broken into display rows at its width, scrolls with its
// keys, and can follow the end of its text.
//
// Rows are found only as far as the view needs them (PaneRows): a view at
// the top of a text needs its first rows, one that follows the end its last
// rows, and the view's place is kept as a row within the piece it lies in,
// so scrolling anywhere in a huge answer lays out only the rows it shows.
// The row's number from the top of the text is worked out only when
// something needs it: a new text shown from the same row number (the flag
// clear), a new width, or the owner asking.
//
// The text may grow while it is shown (a search still finding entries): the
// owner tells the pane with textGrew(). Rows are shown as far as they are
// known; what depends on the number of all rows (setting the follow-end
// flag when the view reaches past the end, showing the last page while the
// flag is set) waits until the text is complete, unless the rows known
// already decide it.
//
// One draw never works on the text for more than a few milliseconds. What
// needs more (the last rows of an entry of hundreds of megabytes, the row
// number of a place deep in such a text) goes on over the next draws: until
// the view it leads to can be shown, each draw shows the view shown before,
// busy() is true and the change handler is run, so that the event loop
// draws again soon. Keys and replacements that come meanwhile are applied
// in order once the work is done, as if each had been drawn at once; where
// one makes the unfinished work useless (Home, End, a new text shown from
// its end), the work is dropped.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "explorer/pane_rows.hpp"
#include "explorer/pane_text.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/events.hpp"

namespace explorer {

class ResultPane {
 public:
  // Run on the pane's notifier thread after replacements of the text, and
  // after a draw that left work for the next one.
  using ChangeHandler = std::function<void()>;

  // The default limit on broken text kept out of sight.
  static constexpr size_t kKeptBytes = PaneRows::Limits{}.keptBytes;

  // What bounds the pane's work and memory.
  struct Limits {
    // The sizes the rows of the text shown now are found and kept in (see
    // PaneRows); older texts keep only their counts.
    PaneRows::Limits rows;
    // One draw writes or breaks at most this many bytes of text beyond the
    // rows it shows, and spends at most this long on them.
    size_t workBytes = 32u << 20;
    std::chrono::nanoseconds workTime = std::chrono::milliseconds(6);
    // A draw that answers a key outside the pane spends at most this long.
    std::chrono::nanoseconds keyWorkTime = std::chrono::milliseconds(1);
  };

  // An empty pane: no text, first shown row -1, follow-end flag clear, page
  // size 0, no change handler. `eastAsian` is the East Asian width setting.
  // Broken text out of sight is kept until it takes `keptBytes` bytes.
  explicit ResultPane(bool eastAsian = false, size_t keptBytes = kKeptBytes);
  ResultPane(bool eastAsian, const Limits& limits);
  // Stops the notifier thread, waiting for a handler that runs to return.
  ~ResultPane();
  // Movable (the notifier thread moves with the pane), not copyable.
  ResultPane(ResultPane&&) noexcept;
  ResultPane& operator=(ResultPane&&) noexcept;

  // Replaces the whole text (tabs become four spaces; lines end at "\n" and
  // "\r\n"). Keeps the first shown row and the follow-end flag. Afterwards,
  // when a change handler is set, has it run on the notifier thread: at once
  // when it is idle, or once more after the run under way, so that however
  // many replacements come while it runs they give one more run, and a run
  // always starts after the last replacement. Never waits for the handler.
  void replaceText(std::string_view text);

  // The same with a text made of pieces, which the pane holds on to and
  // asks for piece by piece, and within a piece part by part, as its rows
  // are needed. The text may still grow (see textGrew).
  void replaceText(std::shared_ptr<const PaneText> text);

  // Tells the pane that the text given last has grown: it has more pieces,
  // or it is complete now. Call on the pane's thread, between draws, after
  // the text has grown. Runs the change handler as a replacement does.
  void textGrew();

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
  // does nothing. Returns whether the key is one of these. Never waits for
  // work on the text: while the pane is busy the key is applied once the
  // work is done (Home at once, dropping the work).
  bool onKey(const terminal::KeyEvent& key);

  // Draws the visible rows into `area` of `grid`: fills it with blanks on
  // black, notes the height as the page size, adjusts the scroll position
  // and prints the rows from the first shown row in white on black, finding
  // them in the text (at the area's width) as far as the view needs. When
  // that needs more work than one draw may do, it prints the rows it
  // printed last instead, and the next draws go on with the work. Never
  // places the cursor.
  void draw(terminal::CellGrid& grid, const terminal::Rect& area);

  // The next draw answers a key that went elsewhere (the selector field):
  // it does at most keyWorkTime of work, so that the key shows at once, and
  // the draws after it go on with the rest.
  void hurryNextDraw() { hurry_ = true; }

  // Whether a draw left work unfinished: the view the last keys and texts
  // lead to is not shown yet, or the first shown row's number was asked for
  // and is not known yet. The owner should then draw again soon (the change
  // handler asks for that too).
  bool busy() const;

  // Sets and clears the focus flag, which changes nothing on screen.
  void focus() { focused_ = true; }
  void blur() { focused_ = false; }
  bool focused() const { return focused_; }

  // The first shown row's number, when it is known without counting rows:
  // nothing while the pane is busy or the number is not known yet. Asking
  // for an unknown number has the next draws count it (busy() turns true),
  // so a later call gives it. With the follow-end flag, the pane shows the
  // end of whatever text comes next, whatever the number.
  std::optional<long> knownFirstRow();

  // The scroll state after the keys and draws so far: the follow-end flag
  // and the page size (the height of the last draw the pane has caught up
  // with; 0 before the first).
  bool followEnd() const { return follow_; }
  int pageSize() const { return page_; }

  // For tests: the first shown row (-1 until the first draw with rows),
  // the whole text as shown (tabs expanded), and the number of its display
  // rows at the width of the last draw. These finish any unfinished work
  // and count rows as far as needed, however long that takes.
  long firstRow();
  std::string text() const;
  long rowCount();
  // How many times breaking the text into rows started anew, after a
  // replacement or a change of width.
  int breaks() const { return breaks_; }
  // Bytes of broken text and rows kept for the text shown now.
  size_t keptBytes() const { return current_ ? current_->keptBytes() : 0; }

 private:
  // Where the first shown row is: row `row` counted from the start of slot
  // `slot` of `rows` (negative before it, past its end after it), and its
  // number from the top of the text when known. Without `rows` only the
  // number is known.
  struct Anchor {
    std::shared_ptr<PaneRows> rows;
    size_t slot = 0;
    long row = -1;
    std::optional<long> number = -1;
  };
  // The rows a draw saw: the index of its text at its width (null when it
  // had no text or no width), the pieces known then and whether that was
  // all of them.
  struct View {
    std::shared_ptr<PaneRows> rows;
    size_t pieces = 0;
    bool complete = true;
    size_t slots() const { return pieces + (complete ? 1 : 0); }
    bool operator==(const View&) const = default;
  };
  // A key, or a draw of `height` rows of `view`, not yet applied.
  struct Event {
    bool isKey = false;
    terminal::KeyCode code = 0;
    int height = 0;
    View view;
  };
  enum class Reach { Enough, TooFew, Unknown };

  // Whether the view has any display row.
  std::optional<bool> hasRows(const View& view, Work& work);
  // The rows of the text at `width`.
  std::shared_ptr<PaneRows> makeRows(int width) const;
  // The view of current_ as it stands now.
  View currentView() const;
  void applyKey(terminal::KeyCode code);
  void pushKey(terminal::KeyCode code);
  void pushDraw(const Event& draw);
  // Applies a draw's scroll adjustment; false when `work` ran out first.
  bool applyDraw(const Event& draw, bool last, Work& work);
  // Moves the anchor into the slot that holds its row (or to the top or
  // past the end); false when `work` ran out first.
  bool normalize(const View& view, Work& work);
  // Whether `height` rows follow the anchor (counting those above the top).
  std::optional<Reach> reach(const View& view, long height, Work& work);
  // Puts the anchor on the last page of a complete view.
  bool lastPage(const View& view, long height, Work& work);
  // Works through the events; false when `work` ran out first.
  bool catchUp(Work& work);
  // The anchor's number when it is known without breaking anything.
  std::optional<long> knownNumber() const;
  // Works out the anchor's number; false when `work` ran out first.
  bool settleNumber(Work& work);
  void print(terminal::CellGrid& grid, const terminal::Rect& area);
  void printShown(terminal::CellGrid& grid, const terminal::Rect& area) const;
  void notify();
  Work drawWork() const;

  bool eastAsian_;
  Limits limits_;
  std::shared_ptr<const PaneText> text_;
  // The rows of the text at the width of the last draw, and what they were
  // made for (no rows for no text or no width).
  std::shared_ptr<PaneRows> current_;
  // Replacements so far, and how many there had been at the last draw.
  uint64_t textNumber_ = 0;
  uint64_t drawnText_ = UINT64_MAX;
  int drawnWidth_ = -1;
  int breaks_ = 0;
  Anchor anchor_;
  bool follow_ = false;
  int page_ = 0;
  // Keys and draws not yet applied, oldest first.
  std::deque<Event> pending_;
  // The first shown row's number was asked for.
  bool wantNumber_ = false;
  // The next draw answers a key outside the pane.
  bool hurry_ = false;
  // The rows printed by the last draw that caught up.
  std::vector<std::string> shown_;
  bool focused_ = false;

  // The thread that runs the change handler.
  class Notifier;
  std::unique_ptr<Notifier> notifier_;
};

}  // namespace explorer
