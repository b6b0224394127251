/*
 * Edits a single line of UTF-8 text and draws it in a field that scrolls sideways. A key goes
 * through one dispatcher to small helpers that change the text and the insertion point, a byte
 * offset; the change handler runs last, and only if the bytes differ. Drawing then works out which
 * part of the text is visible, so the scroll start may be stale between a key and the next draw.
 * Moves and deletions measure by grapheme clusters, so a base letter and its combining marks are
 * handled as one unit.
 */
#include "explorer/selector_input.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "cells/cells.hpp"
#include "explorer/colors.hpp"

namespace explorer {

SelectorInput::SelectorInput(std::string label, bool eastAsian)
    : label_(std::move(label)), eastAsian_(eastAsian) {}

bool SelectorInput::onKey(const terminal::KeyEvent& key) {
  using namespace terminal;
  // The copy lets one comparison at the end decide whether to notify, so cursor moves and
  // deletions at either end of the text, which remove nothing, stay silent.
  const std::string before = text_;
  const bool alt = key.has(kModAlt);
  switch (key.code) {
    case kKeyCharacter:
      if (alt && key.character == U'a') {
        cursor_ = 0;
      } else if (alt && key.character == U'b') {
        wordLeft();
      } else if (alt && key.character == U'e') {
        cursor_ = text_.size();
      } else if (alt && key.character == U'f') {
        wordRight();
      } else {
        // Alt with any other character also lands here and inserts it as if typed plainly.
        insert(key.character);
      }
      break;
    case kKeyLeft:
      if (alt) wordLeft();
      else moveLeft();
      break;
    case kKeyRight:
      if (alt) wordRight();
      else moveRight();
      break;
    case ctrlKey('B'): moveLeft(); break;
    case ctrlKey('F'): moveRight(); break;
    case kKeyHome:
    case ctrlKey('A'): cursor_ = 0; break;
    case kKeyEnd:
    case ctrlKey('E'): cursor_ = text_.size(); break;
    case kKeyBackspace:
    case kKeyBackspace127: deleteBack(); break;
    case kKeyDelete:
    case ctrlKey('D'): deleteForward(); break;
    case ctrlKey('K'): text_.erase(cursor_); break;
    case ctrlKey('U'):
      text_.clear();
      // The old offset would lie past the end of the emptied text, and the next insert needs a
      // valid position.
      cursor_ = 0;
      break;
    case ctrlKey('W'): deleteWordBack(); break;
    default:
      // Enter, Escape, Up, Down, Shift-Tab, the page keys, Insert, function
      // keys and other control keys change nothing.
      break;
  }
  if (text_ == before) return false;
  // Runs after text and insertion point are both final, so the handler sees a consistent field.
  if (onChange_) onChange_(text_);
  return true;
}

void SelectorInput::insert(char32_t character) {
  std::string bytes;
  base::encodeUtf8(character, bytes);
  text_.insert(cursor_, bytes);
  // Advances by encoded bytes, not characters: U+00E9 moves the offset by 2.
  cursor_ += bytes.size();
  // A combining mark joins the cluster before it: keep the insertion point on
  // a cluster boundary.
  cursor_ = boundaryAtOrAfter(cursor_);
}

void SelectorInput::moveLeft() {
  if (cursor_ > 0) cursor_ = cells::previousClusterStart(text_, cursor_);
}

void SelectorInput::moveRight() {
  if (cursor_ < text_.size()) cursor_ += cells::nextCluster(text_, cursor_, eastAsian_).length;
}

// Skips whitespace, then the word before it, going left. In "ab cd " from offset 6 it passes the
// space to 5, then "cd" to 3, and returns 3.
size_t SelectorInput::wordLeftTarget() const {
  size_t pos = cursor_;
  while (pos > 0 && base::isHtmlSpace(text_[pos - 1])) --pos;
  // Only whitespace lies before the insertion point: returning it unchanged makes word left stay
  // put and Ctrl-W delete nothing.
  if (pos == 0) return cursor_;
  while (pos > 0 && !base::isHtmlSpace(text_[pos - 1])) --pos;
  return boundaryAtOrBefore(pos);
}

void SelectorInput::wordLeft() { cursor_ = wordLeftTarget(); }

// Lands on the start of the next word, or at the end of the text after the last one: in "ab cd"
// from 0 it passes "ab" to 2, then the space to 3. With only whitespace ahead it does not move.
void SelectorInput::wordRight() {
  size_t pos = cursor_;
  while (pos < text_.size() && base::isHtmlSpace(text_[pos])) ++pos;
  if (pos == text_.size()) return;
  while (pos < text_.size() && !base::isHtmlSpace(text_[pos])) ++pos;
  while (pos < text_.size() && base::isHtmlSpace(text_[pos])) ++pos;
  cursor_ = boundaryAtOrAfter(pos);
}

void SelectorInput::deleteBack() {
  if (cursor_ == 0) return;
  size_t start = cells::previousClusterStart(text_, cursor_);
  text_.erase(start, cursor_ - start);
  cursor_ = start;
  // With the insertion point at or before the first shown cluster, the text left of it would be
  // hidden. Starting again from 0 lets the next draw scroll just far enough, which brings the
  // preceding text back into view.
  if (scroll_ >= cursor_) scroll_ = 0;
}

void SelectorInput::deleteForward() {
  if (cursor_ >= text_.size()) return;
  text_.erase(cursor_, cells::nextCluster(text_, cursor_, eastAsian_).length);
}

void SelectorInput::deleteWordBack() {
  size_t target = wordLeftTarget();
  text_.erase(target, cursor_ - target);
  cursor_ = target;
}

// Walks from the start of the text, because cluster ends are found by reading forward. With
// clusters ending at 1, 4 and 5, position 3 gives 1 and position 4 gives 4.
size_t SelectorInput::boundaryAtOrBefore(size_t pos) const {
  size_t at = 0;
  while (at < text_.size()) {
    size_t next = at + cells::nextCluster(text_, at, eastAsian_).length;
    if (next > pos) break;
    at = next;
  }
  return at;
}

size_t SelectorInput::boundaryAtOrAfter(size_t pos) const {
  size_t at = 0;
  while (at < pos && at < text_.size()) at += cells::nextCluster(text_, at, eastAsian_).length;
  return at;
}

int SelectorInput::widthBetween(size_t from, size_t to) const {
  int total = 0;
  for (size_t pos = from; pos < to && pos < text_.size();) {
    cells::ClusterInfo c = cells::nextCluster(text_, pos, eastAsian_);
    if (pos + c.length > to) break;  // a cluster that ends after `to` does not count
    total += c.width;
    pos += c.length;
  }
  return total;
}

void SelectorInput::draw(terminal::CellGrid& grid, const terminal::Rect& area) {
  grid.fill(area, kBlankStyle);
  if (area.width <= 0 || area.height <= 0) return;
  const int labelWidth = terminal::printText(grid, area.x, area.y, area.width, label_, kLabelStyle, eastAsian_);
  const int fieldX = area.x + labelWidth;
  const int fieldWidth = area.width - labelWidth;
  grid.fill(terminal::Rect{fieldX, area.y, fieldWidth, 1}, kFieldStyle);
  int column;
  if (cells::textWidth(text_, eastAsian_) <= fieldWidth) {
    terminal::printText(grid, fieldX, area.y, fieldWidth, text_, kFieldStyle, eastAsian_);
    // Text that fits is shown from its start, which drops a scroll left over from a longer text or
    // a narrower field.
    scroll_ = 0;
    column = widthBetween(0, cursor_);
  } else {
    if (cursor_ < scroll_) {
      scroll_ = cursor_;
    } else if (int shown = widthBetween(scroll_, cursor_); shown > fieldWidth - 1) {
      // Scroll out just enough clusters to keep the cursor inside the field.
      int excess = shown - (fieldWidth - 1);
      // With a field of 10 cells and 12 cells before the insertion point, the excess is 3: three
      // one-cell clusters scroll out and the cursor lands on column 9, the last cell. A wide
      // cluster may take the excess below zero.
      while (excess > 0 && scroll_ < cursor_) {
        cells::ClusterInfo c = cells::nextCluster(text_, scroll_, eastAsian_);
        scroll_ += c.length;
        excess -= c.width;
      }
    }
    column = widthBetween(scroll_, cursor_);
    terminal::printText(grid, fieldX, area.y, fieldWidth, std::string_view(text_).substr(scroll_), kFieldStyle,
                        eastAsian_);
  }
  if (focused_) grid.setCursor(fieldX + column, area.y);
}

}  // namespace explorer
