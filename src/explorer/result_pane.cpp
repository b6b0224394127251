#include "explorer/result_pane.hpp"

#include <thread>

#include "explorer/cells.hpp"
#include "explorer/colors.hpp"

namespace explorer {

namespace {

// Fills `area` with blanks in the widget's background. (CellGrid::fill
// inlined here makes g++ 12 report a false -Wrestrict on the cell copies.)
void fillBlank(terminal::CellGrid& grid, const terminal::Rect& area) {
  static const std::string blank = " ";
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) grid.setCell(x, y, blank, kBlankStyle, 1);
  }
}

}  // namespace

ResultPane::ResultPane(bool eastAsian) : eastAsian_(eastAsian) {}

void ResultPane::replaceText(std::string_view text) {
  // The buffers keep their capacity, so replacing a large text again does
  // not fault in fresh memory.
  expandTabs(text, text_);
  rows_.clear();
  rowsValid_ = false;
  if (onChange_) std::thread(onChange_).detach();
}

void ResultPane::setChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }

bool ResultPane::onKey(const terminal::KeyEvent& key) {
  using namespace terminal;
  KeyCode code = key.code;
  if (code == kKeyCharacter) {
    switch (key.character) {
      case U'k': code = kKeyUp; break;
      case U'j': code = kKeyDown; break;
      case U'g': code = kKeyHome; break;
      case U'G': code = kKeyEnd; break;
      default: return false;
    }
  }
  if (code == kKeyUp) {
    followEnd_ = false;
    first_ -= 1;
  } else if (code == kKeyDown) {
    first_ += 1;
  } else if (code == kKeyPageUp || code == ctrlKey('B')) {
    followEnd_ = false;
    first_ -= page_;
  } else if (code == kKeyPageDown || code == ctrlKey('F')) {
    first_ += page_;
  } else if (code == kKeyHome) {
    followEnd_ = false;
    first_ = 0;
  } else if (code == kKeyEnd) {
    followEnd_ = true;
  } else {
    // Left, h, Right and l would scroll sideways, but every row fits the
    // view's width; Enter, Escape, Shift-Tab and the rest do nothing.
    return false;
  }
  return true;
}

void ResultPane::draw(terminal::CellGrid& grid, const terminal::Rect& area) {
  fillBlank(grid, area);
  if (!rowsValid_ || rowsWidth_ != area.width) {
    breakLines(text_, area.width, eastAsian_, rows_);
    ++breaks_;
    rowsWidth_ = area.width;
    rowsValid_ = true;
  }
  page_ = area.height;
  if (rows_.empty()) return;
  const long total = static_cast<long>(rows_.size());
  const long height = area.height;
  if (first_ + height > total) followEnd_ = true;
  if (followEnd_) first_ = total - height;
  if (first_ < 0) first_ = 0;
  for (long i = first_, drawn = 0; i < total && drawn < height; ++i, ++drawn) {
    const DisplayRow& row = rows_[static_cast<size_t>(i)];
    printText(grid, area.x, area.y + static_cast<int>(drawn), area.width,
              std::string_view(text_).substr(row.begin, row.end - row.begin), kTextStyle, eastAsian_);
  }
}

}  // namespace explorer
