#pragma once
// SelectorInput: the one-line field in which the user types a CSS selector.
// It edits its text with its keys, shows it after its label with horizontal
// scrolling, places the terminal cursor while it has the focus, and reports
// every change of its text to its change handler.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/cell_grid.hpp"
#include "terminal/events.hpp"

namespace explorer {

class SelectorInput {
 public:
  // Called with the whole new text after each key that changed the text.
  using ChangeHandler = std::function<void(const std::string& text)>;

  // An empty field with `label`, insertion point and scroll start 0, without
  // the focus. `eastAsian` is the East Asian width setting.
  explicit SelectorInput(std::string label, bool eastAsian = false);

  // Sets the change handler.
  void setChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }

  // Applies one key: character keys insert, the movement keys move the
  // insertion point by clusters or words, the deletion keys delete; Alt
  // matters only for Alt+Left, Alt+Right and Alt with a, b, e or f, and other
  // modifiers are ignored. When the text changed (a byte comparison), calls
  // the change handler once, after the key has been handled completely.
  // Returns whether the text changed.
  bool onKey(const terminal::KeyEvent& key);

  // Draws the label, the field area and the text into `area` (one row
  // high), scrolling the text so the insertion point stays inside the field,
  // and places the grid's cursor at the insertion point when focused.
  void draw(terminal::CellGrid& grid, const terminal::Rect& area);

  // Sets and clears the focus flag; text, insertion point and scroll start
  // are kept.
  void focus() { focused_ = true; }
  void blur() { focused_ = false; }
  bool focused() const { return focused_; }

  const std::string& text() const { return text_; }
  // The insertion point: a byte offset on a cluster boundary.
  size_t cursor() const { return cursor_; }
  // The byte offset of the first cluster shown in the field area.
  size_t scrollStart() const { return scroll_; }

 private:
  void insert(char32_t character);
  void moveLeft();
  void moveRight();
  // Words are separated by HTML whitespace (space, tab, LF, FF, CR); vertical
  // tab and non-ASCII spaces are word characters.
  void wordLeft();
  void wordRight();
  void deleteBack();
  void deleteForward();
  void deleteWordBack();
  // Where word left lands from the insertion point, or the insertion point
  // itself when only whitespace (or nothing) lies before it.
  size_t wordLeftTarget() const;
  // The cluster boundary at or before `pos`.
  size_t boundaryAtOrBefore(size_t pos) const;
  // The cluster boundary at or after `pos`.
  size_t boundaryAtOrAfter(size_t pos) const;
  // The width of the clusters of text_ in [from, to).
  int widthBetween(size_t from, size_t to) const;

  std::string label_;
  bool eastAsian_;
  std::string text_;
  size_t cursor_ = 0;
  size_t scroll_ = 0;
  bool focused_ = false;
  ChangeHandler onChange_;
};

}  // namespace explorer
