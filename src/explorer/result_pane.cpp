#include "explorer/result_pane.hpp"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/format_message.hpp"
#include "cells/cells.hpp"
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

// A piece with its tabs expanded: the piece itself, or `expanded` when it
// held tabs.
std::string_view expandPiece(std::string_view piece, std::string& expanded) {
  if (piece.find('\t') == std::string_view::npos) return piece;
  cells::expandTabs(piece, expanded);
  return expanded;
}

// A piece that is not the last ends with a line feed, and the empty line
// after it belongs to the next piece: its row is dropped once the piece is
// broken to its end.
void dropLineOfNextPiece(std::string_view text, bool last, std::vector<cells::DisplayRow>& rows) {
  if (!last && !text.empty() && text.back() == '\n' && !rows.empty()) rows.pop_back();
}

}  // namespace

// One thread for the pane's lifetime runs the change handler. A change told
// while the thread is idle starts a run; all the changes told from then
// until that run ends make exactly one more run.
class ResultPane::Notifier {
 public:
  explicit Notifier(ChangeHandler handler) : handler_(std::move(handler)) {}

  ~Notifier() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  base::Result<void> start() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      const int err = e.code().value();
      return base::Error{base::formatMessage("cannot start a thread: %s", {base::errnoText(err)}), err};
    }
    return {};
  }

  void notify() {
    {
      std::lock_guard lock(mutex_);
      runs_ = std::min(runs_ + 1, 2);
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return runs_ > 0 || stopping_; });
      if (stopping_) return;
      lock.unlock();
      try {
        handler_();
      } catch (const std::bad_alloc&) {
        // No memory for this redraw request: the next change or key brings
        // another one.
      }
      lock.lock();
      --runs_;
    }
  }

  // Set before the thread starts and never changed, so it is read unlocked.
  const ChangeHandler handler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Runs owed: the one started or about to start, and at most one more.
  int runs_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// Pieces out of sight are dropped once the kept ones take more than
// keptLimit_ bytes of text and rows, and broken again when needed.
ResultPane::ResultPane(bool eastAsian, size_t keptBytes) : eastAsian_(eastAsian), keptLimit_(keptBytes) {}

ResultPane::~ResultPane() = default;
ResultPane::ResultPane(ResultPane&&) noexcept = default;
ResultPane& ResultPane::operator=(ResultPane&&) noexcept = default;

void ResultPane::replaceText(std::string_view text) { replaceText(WholeText::copyOf(text)); }

void ResultPane::replaceText(std::shared_ptr<const PaneText> text) {
  // A last page shown without its row number still needs the text it was
  // shown from, should the number be asked for before the next draw.
  if (firstOpen_ && !openText_) openText_ = text_;
  // The kept pieces may point into the old text: they go before it does.
  kept_.clear();
  keptList_.clear();
  keptBytes_ = 0;
  text_ = std::move(text);
  rowsValid_ = false;
  if (notifier_) notifier_->notify();
}

base::Result<void> ResultPane::setChangeHandler(ChangeHandler handler) {
  notifier_.reset();
  if (!handler) return {};
  auto notifier = std::make_unique<Notifier>(std::move(handler));
  base::Result<void> started = notifier->start();
  if (!started) return started;
  notifier_ = std::move(notifier);
  return {};
}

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
    settleFirst();
    followEnd_ = false;
    first_ -= 1;
  } else if (code == kKeyDown) {
    first_ += 1;
  } else if (code == kKeyPageUp || code == ctrlKey('B')) {
    settleFirst();
    followEnd_ = false;
    first_ -= page_;
  } else if (code == kKeyPageDown || code == ctrlKey('F')) {
    first_ += page_;
  } else if (code == kKeyHome) {
    firstOpen_ = false;
    openText_.reset();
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

long ResultPane::firstRow() {
  settleFirst();
  return first_;
}

std::string ResultPane::text() const { return text_ ? cells::expandTabs(wholeTextOf(*text_)) : std::string(); }

long ResultPane::rowCount() {
  if (!rowsValid_) resetRows(rowsWidth_);
  if (rowsWidth_ < 1) return 0;
  countAll();
  return frontRows_;
}

void ResultPane::resetRows(int width) {
  // The rows an open row number would be counted from are about to go.
  if (firstOpen_ && !openText_) openText_ = text_;
  rowsWidth_ = width;
  rowsValid_ = true;
  pieces_ = text_ ? text_->pieceCount() : 0;
  pieceRows_.assign(pieces_, -1);
  kept_.clear();
  kept_.resize(pieces_);
  keptList_.clear();
  keptBytes_ = 0;
  frontPieces_ = 0;
  frontStarts_.clear();
  frontRows_ = 0;
  backPieces_ = 0;
  backRows_ = 0;
}

const ResultPane::BrokenPiece& ResultPane::rowsOf(size_t i, size_t need) {
  if (!kept_[i]) {
    auto piece = std::make_unique<BrokenPiece>();
    std::string_view raw = text_->piece(i, scratch_);
    std::string_view text = expandPiece(raw, piece->owned);
    if (text.data() == piece->owned.data()) {
      piece->text = piece->owned;
    } else if (!scratch_.empty() && raw.data() >= scratch_.data() &&
               raw.data() < scratch_.data() + scratch_.size()) {
      // Written into the scratch buffer: the piece takes the buffer over.
      piece->owned = std::move(scratch_);
      scratch_ = std::string();
      piece->text = piece->owned;
    } else {
      piece->text = raw;
    }
    keptBytes_ += piece->owned.size();
    keptList_.push_back(i);
    kept_[i] = std::move(piece);
  }
  BrokenPiece& piece = *kept_[i];
  if (!piece.state.done && piece.rows.size() < need) {
    const size_t before = piece.rows.size();
    cells::breakLinesUntil(piece.text, rowsWidth_, eastAsian_, piece.rows, piece.state, need);
    if (piece.state.done) {
      dropLineOfNextPiece(piece.text, i + 1 == pieces_, piece.rows);
      pieceRows_[i] = static_cast<long>(piece.rows.size());
    }
    keptBytes_ += (piece.rows.size() - std::min(before, piece.rows.size())) * sizeof(cells::DisplayRow);
  }
  return piece;
}

long ResultPane::frontKnown() const {
  if (frontPieces_ < pieces_ && kept_[frontPieces_]) {
    return frontRows_ + static_cast<long>(kept_[frontPieces_]->rows.size());
  }
  return frontRows_;
}

long ResultPane::piecesRows(size_t i) {
  if (pieceRows_[i] < 0) {
    rowsOf(i, SIZE_MAX);
    // Counting far out of sight must not keep everything it broke.
    trimKept(i, i);
  }
  return pieceRows_[i];
}

void ResultPane::countFront(long rows) {
  while (frontPieces_ < pieces_ && frontRows_ < rows) {
    if (pieceRows_[frontPieces_] < 0) {
      // Only as many rows of this piece as are still wanted: a huge piece
      // at the top is not broken to its end for one page.
      const BrokenPiece& piece = rowsOf(frontPieces_, static_cast<size_t>(rows - frontRows_));
      if (!piece.state.done) return;
      trimKept(frontPieces_, frontPieces_);
    }
    frontStarts_.push_back(frontRows_);
    frontRows_ += pieceRows_[frontPieces_];
    ++frontPieces_;
  }
}

void ResultPane::countBack(long rows) {
  while (backPieces_ < pieces_ && backRows_ < rows) {
    backRows_ += piecesRows(pieces_ - 1 - backPieces_);
    ++backPieces_;
  }
}

bool ResultPane::allCounted() const { return frontPieces_ + backPieces_ >= pieces_; }

void ResultPane::countAll() { countFront(LONG_MAX); }

std::pair<size_t, size_t> ResultPane::locate(long row) const {
  if (row >= frontRows_) return {frontPieces_, static_cast<size_t>(row - frontRows_)};
  auto after = std::upper_bound(frontStarts_.begin(), frontStarts_.begin() + static_cast<long>(frontPieces_), row);
  size_t piece = static_cast<size_t>(after - frontStarts_.begin()) - 1;
  return {piece, static_cast<size_t>(row - frontStarts_[piece])};
}

void ResultPane::trimKept(size_t keepFrom, size_t keepTo) {
  if (keptBytes_ <= keptLimit_) return;
  size_t out = 0;
  keptBytes_ = 0;
  for (size_t i : keptList_) {
    if (i >= keepFrom && i <= keepTo) {
      keptList_[out++] = i;
      keptBytes_ += kept_[i]->owned.size() + kept_[i]->rows.size() * sizeof(cells::DisplayRow);
    } else {
      kept_[i].reset();
    }
  }
  keptList_.resize(out);
}

long ResultPane::countRows(const PaneText& text, int width) {
  if (width < 1) return 0;
  long rows = 0;
  std::string scratch;
  std::string expanded;
  std::vector<cells::DisplayRow> pieceRows;
  const size_t n = text.pieceCount();
  for (size_t i = 0; i < n; ++i) {
    std::string_view piece = expandPiece(text.piece(i, scratch), expanded);
    cells::breakLines(piece, width, eastAsian_, pieceRows);
    dropLineOfNextPiece(piece, i + 1 == n, pieceRows);
    rows += static_cast<long>(pieceRows.size());
  }
  return rows;
}

void ResultPane::settleFirst() {
  if (!firstOpen_) return;
  long total = 0;
  if (openText_) {
    total = countRows(*openText_, openWidth_);
  } else {
    countAll();
    total = frontRows_;
  }
  first_ += std::max(total - openPage_, 0L);
  firstOpen_ = false;
  openText_.reset();
}

void ResultPane::printRow(terminal::CellGrid& grid, const terminal::Rect& area, int y, const BrokenPiece& piece,
                          const cells::DisplayRow& row) {
  terminal::printText(grid, area.x, y, area.width, piece.text.substr(row.begin, row.end - row.begin), kTextStyle,
                      eastAsian_);
}

void ResultPane::draw(terminal::CellGrid& grid, const terminal::Rect& area) {
  fillBlank(grid, area);
  if (!rowsValid_ || rowsWidth_ != area.width) {
    resetRows(area.width);
    ++breaks_;
  }
  page_ = area.height;
  // No display rows (an empty text, or no width): the scroll state stays.
  if (pieces_ == 0 || area.width < 1) return;
  const long height = area.height;
  if (!followEnd_) {
    // Rows are counted from the top only as far as the view reaches: a
    // text with fewer rows than that is found to end inside the view.
    countFront(std::max(first_, 0L) + height);
    if (allCounted()) {
      countAll();
      if (first_ + height > frontRows_) followEnd_ = true;
    }
  }
  if (followEnd_) {
    countBack(std::max(height, 1L));
    if (!allCounted()) {
      // The last page, found from the end: its row number stays open until
      // something needs it.
      firstOpen_ = true;
      openText_.reset();
      openWidth_ = area.width;
      openPage_ = area.height;
      first_ = 0;
      size_t piece = pieces_ - 1;
      long above = pieceRows_[piece];
      while (above < height) above += pieceRows_[--piece];
      size_t row = static_cast<size_t>(above - height);
      const size_t firstPiece = piece;
      for (int drawn = 0; drawn < height;) {
        const BrokenPiece& broken = rowsOf(piece, SIZE_MAX);
        for (; row < broken.rows.size() && drawn < height; ++row, ++drawn) {
          printRow(grid, area, area.y + drawn, broken, broken.rows[row]);
        }
        ++piece;
        row = 0;
      }
      trimKept(firstPiece, pieces_ - 1);
      return;
    }
    countAll();
    firstOpen_ = false;
    openText_.reset();
    first_ = frontRows_ - height;
  }
  if (first_ < 0) first_ = 0;
  const long known = frontKnown();
  if (first_ >= known) return;
  auto [piece, row] = locate(first_);
  const size_t firstPiece = piece;
  const long shown = std::min(height, known - first_);
  for (long drawn = 0; drawn < shown; ++piece, row = 0) {
    const BrokenPiece& broken = rowsOf(piece, row + static_cast<size_t>(shown - drawn));
    for (; row < broken.rows.size() && drawn < shown; ++row, ++drawn) {
      printRow(grid, area, area.y + static_cast<int>(drawn), broken, broken.rows[row]);
    }
  }
  trimKept(firstPiece, piece - 1);
}

}  // namespace explorer
