#include "explorer/result_pane.hpp"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "base/thread.hpp"
#include "cells/wrap.hpp"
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

// The key a character stands for in the pane, or the key itself.
terminal::KeyCode paneKey(const terminal::KeyEvent& key) {
  using namespace terminal;
  if (key.code != kKeyCharacter) return key.code;
  switch (key.character) {
    case U'k': return kKeyUp;
    case U'j': return kKeyDown;
    case U'g': return kKeyHome;
    case U'G': return kKeyEnd;
    default: return kKeyCharacter;
  }
}

bool isScrollKey(terminal::KeyCode code) {
  using namespace terminal;
  return code == kKeyUp || code == kKeyDown || code == kKeyPageUp || code == ctrlKey('B') ||
         code == kKeyPageDown || code == ctrlKey('F') || code == kKeyHome || code == kKeyEnd;
}

// Keys after which the follow-end flag is clear.
bool clearsFollow(terminal::KeyCode code) {
  using namespace terminal;
  return code == kKeyUp || code == kKeyPageUp || code == ctrlKey('B') || code == kKeyHome;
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
    base::Result<std::thread> thread = base::startThread([this] { run(); });
    if (!thread) return thread.error();
    thread_ = std::move(thread.value());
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

ResultPane::ResultPane(bool eastAsian, size_t keptBytes) : eastAsian_(eastAsian) {
  limits_.rows.keptBytes = keptBytes;
}

ResultPane::ResultPane(bool eastAsian, const Limits& limits) : eastAsian_(eastAsian), limits_(limits) {}

ResultPane::~ResultPane() = default;
ResultPane::ResultPane(ResultPane&&) noexcept = default;
ResultPane& ResultPane::operator=(ResultPane&&) noexcept = default;

void ResultPane::replaceText(std::string_view text) { replaceText(WholeText::copyOf(text)); }

void ResultPane::replaceText(std::shared_ptr<const PaneText> text) {
  text_ = std::move(text);
  ++textNumber_;
  notify();
}

void ResultPane::textGrew() {
  if (current_ && current_->text() == text_) current_->grew();
  notify();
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

void ResultPane::notify() {
  if (notifier_) notifier_->notify();
}

bool ResultPane::onKey(const terminal::KeyEvent& key) {
  const terminal::KeyCode code = paneKey(key);
  // Left, h, Right and l would scroll sideways, but every row fits the
  // view's width; Enter, Escape, Shift-Tab and the rest do nothing.
  if (!isScrollKey(code)) return false;
  pushKey(code);
  return true;
}

void ResultPane::applyKey(terminal::KeyCode code) {
  using namespace terminal;
  auto move = [&](long by) {
    anchor_.row += by;
    if (anchor_.number) *anchor_.number += by;
  };
  if (code == kKeyUp) {
    follow_ = false;
    move(-1);
  } else if (code == kKeyDown) {
    move(1);
  } else if (code == kKeyPageUp || code == ctrlKey('B')) {
    follow_ = false;
    move(-page_);
  } else if (code == kKeyPageDown || code == ctrlKey('F')) {
    move(page_);
  } else if (code == kKeyHome) {
    follow_ = false;
    anchor_ = Anchor{nullptr, 0, 0, 0};
  } else if (code == kKeyEnd) {
    follow_ = true;
  }
}

void ResultPane::pushKey(terminal::KeyCode code) {
  if (pending_.empty()) {
    applyKey(code);
    return;
  }
  if (code == terminal::kKeyHome) {
    // Home puts the view at the top whatever came before: the work for the
    // keys and draws before it is dropped.
    for (const Event& e : pending_) {
      if (!e.isKey) page_ = e.height;
    }
    pending_.clear();
    applyKey(code);
    return;
  }
  Event key;
  key.isKey = true;
  key.code = code;
  pending_.push_back(key);
}

void ResultPane::pushDraw(const Event& draw) {
  if (!pending_.empty()) {
    const Event& last = pending_.back();
    if (!last.isKey && last.view == draw.view && last.height == draw.height) {
      // The same draw again, as while the pane is busy: it goes on with the
      // one before rather than adjusting once more.
      return;
    }
    // With the flag set, a complete text with rows is shown from its last
    // page, whatever came before: the work for that is dropped.
    bool follows = follow_;
    for (const Event& e : pending_) {
      if (e.isKey && clearsFollow(e.code)) follows = false;
      if (e.isKey && e.code == terminal::kKeyEnd) follows = true;
    }
    Work look(limits_.rows.chunkBytes, std::chrono::steady_clock::time_point::max());
    const std::optional<bool> rowsThere = hasRows(draw.view, look);
    if (follows && rowsThere && *rowsThere && draw.view.complete) {
      pending_.clear();
      follow_ = true;
    }
  }
  pending_.push_back(draw);
}

std::optional<bool> ResultPane::hasRows(const View& view, Work& work) {
  if (!view.rows || view.pieces == 0) return false;
  if (view.pieces >= 2) return true;
  // A lone piece may be empty, and then so may the whole text.
  const std::optional<bool> first = view.rows->hasRow(0, 0, work);
  if (!first || *first || !view.complete) return first;
  const std::optional<long> last = view.rows->rowsOf(1, work);
  if (!last) return std::nullopt;
  return *last > 0;
}

bool ResultPane::normalize(const View& view, Work& work) {
  PaneRows& rows = *view.rows;
  while (anchor_.row < 0 && anchor_.slot > 0) {
    const std::optional<long> above = rows.rowsOf(anchor_.slot - 1, work);
    if (!above) return false;
    --anchor_.slot;
    anchor_.row += *above;
  }
  while (anchor_.row >= 0 && anchor_.slot < view.slots()) {
    const std::optional<bool> has = rows.hasRow(anchor_.slot, anchor_.row, work);
    if (!has) return false;
    if (*has) break;
    const std::optional<long> inSlot = rows.rowsOf(anchor_.slot, work);
    if (!inSlot) return false;
    anchor_.row -= *inSlot;
    ++anchor_.slot;
  }
  if (anchor_.slot == 0) anchor_.number = anchor_.row;
  return true;
}

std::optional<ResultPane::Reach> ResultPane::reach(const View& view, long height, Work& work) {
  PaneRows& rows = *view.rows;
  size_t slot = anchor_.slot;
  long row = anchor_.row;
  long count = 0;
  if (row < 0) {
    count = -row;
    row = 0;
  }
  while (count < height && slot < view.slots()) {
    const std::optional<bool> has = rows.hasRow(slot, row + (height - count) - 1, work);
    if (!has) return std::nullopt;
    if (*has) return Reach::Enough;
    const std::optional<long> inSlot = rows.rowsOf(slot, work);
    if (!inSlot) return std::nullopt;
    count += std::max(*inSlot - row, 0L);
    ++slot;
    row = 0;
  }
  if (count >= height) return Reach::Enough;
  return view.complete ? Reach::TooFew : Reach::Unknown;
}

bool ResultPane::lastPage(const View& view, long height, Work& work) {
  PaneRows& rows = *view.rows;
  size_t slot = view.slots();
  long need = height;
  anchor_ = Anchor{view.rows, slot, 0, std::nullopt};
  while (need > 0 && slot > 0) {
    const std::optional<long> inSlot = rows.rowsOf(slot - 1, work);
    if (!inSlot) return false;
    --slot;
    if (*inSlot >= need) {
      anchor_ = Anchor{view.rows, slot, *inSlot - need, std::nullopt};
      need = 0;
    } else {
      need -= *inSlot;
    }
  }
  if (need > 0) {
    // Fewer rows than the view: the first row comes above the top.
    anchor_ = Anchor{view.rows, 0, -need, -need};
  } else if (std::optional<long> before = rows.knownRowsBefore(anchor_.slot)) {
    anchor_.number = *before + anchor_.row;
  }
  return true;
}

// The scroll adjustment of one draw: (1) when rows of the view would stay
// empty below the text, set the follow-end flag; (2) with the flag set,
// the first shown row is the last page's; (3) a first row above the top
// becomes the top. The first two wait for a complete text unless the rows
// known decide them. Each step only sets what a second try sets again, so a
// draw that runs out of work is simply tried again.
bool ResultPane::applyDraw(const Event& draw, bool last, Work& work) {
  page_ = draw.height;
  const View& view = draw.view;
  // No display rows (an empty text, or no width): the scroll state stays.
  const std::optional<bool> rowsThere = hasRows(view, work);
  if (!rowsThere) return false;
  if (!*rowsThere) return true;
  const long height = draw.height;
  if (anchor_.rows != view.rows) {
    if (follow_) {
      // The last page is found from the end once the text is complete.
      // Until then the first row keeps its number, the rows from there are
      // shown as far as known; a number not known is not counted for that:
      // the rows shown before stay.
      if (!view.complete) {
        if (!anchor_.number && anchor_.rows) anchor_.number = knownNumber();
        if (!anchor_.number) return true;
        const long number = std::max(*anchor_.number, 0L);
        anchor_ = Anchor{view.rows, 0, number, number};
      }
    } else {
      // A complete text with fewer rows than the least the number can be
      // (plus the view) is shown from its end, whatever the number: then
      // the rows above the first row are not counted.
      if (!anchor_.number && view.complete) {
        const long least = anchor_.rows->rowsBeforeAtLeast(anchor_.slot) + anchor_.row;
        const Anchor kept = anchor_;
        anchor_ = Anchor{view.rows, 0, least, least};
        const bool normalized = normalize(view, work);
        const std::optional<Reach> reached = normalized ? reach(view, height, work) : std::nullopt;
        if (reached && *reached == Reach::TooFew) {
          follow_ = true;
        } else {
          anchor_ = kept;
          if (!reached) return false;
        }
      }
    }
    if (!follow_) {
      if (!settleNumber(work)) return false;
      const long number = *anchor_.number;
      // A draw that others follow changes nothing when its text surely
      // reaches below the view: every piece has a row.
      if (!last && static_cast<long>(view.pieces) - 1 >= number + height) {
        if (number < 0) anchor_ = Anchor{nullptr, 0, 0, 0};
        return true;
      }
      anchor_ = Anchor{view.rows, 0, number, number};
    }
  }
  if (!follow_) {
    if (!normalize(view, work)) return false;
    const std::optional<Reach> reached = reach(view, height, work);
    if (!reached) return false;
    if (*reached == Reach::TooFew) follow_ = true;
  }
  if (follow_ && view.complete) {
    if (!lastPage(view, height, work)) return false;
  }
  if (anchor_.rows != view.rows) return true;
  if (!normalize(view, work)) return false;
  if (anchor_.slot == 0 && anchor_.row < 0) anchor_ = Anchor{view.rows, 0, 0, 0};
  return true;
}

bool ResultPane::settleNumber(Work& work) {
  if (anchor_.number) return true;
  const std::optional<long> before = anchor_.rows->rowsBefore(anchor_.slot, work);
  if (!before) return false;
  anchor_.number = *before + anchor_.row;
  return true;
}

bool ResultPane::catchUp(Work& work) {
  while (!pending_.empty()) {
    const Event& e = pending_.front();
    if (e.isKey) {
      applyKey(e.code);
    } else {
      const bool last =
          std::none_of(pending_.begin() + 1, pending_.end(), [](const Event& x) { return !x.isKey; });
      if (!applyDraw(e, last, work)) return false;
    }
    pending_.pop_front();
  }
  return true;
}

bool ResultPane::busy() const { return !pending_.empty() || (wantNumber_ && !anchor_.number); }

std::shared_ptr<PaneRows> ResultPane::makeRows(int width) const {
  return std::make_shared<PaneRows>(text_, width, eastAsian_, limits_.rows);
}

ResultPane::View ResultPane::currentView() const {
  if (!current_) return View{};
  return View{current_, current_->pieces(), current_->complete()};
}

Work ResultPane::drawWork() const {
  return Work(limits_.workBytes,
              std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     hurry_ ? limits_.keyWorkTime : limits_.workTime));
}

void ResultPane::draw(terminal::CellGrid& grid, const terminal::Rect& area) {
  fillBlank(grid, area);
  if (textNumber_ != drawnText_ || area.width != drawnWidth_) {
    // The text or the width changed: its rows are found anew. The rows an
    // older text kept broken go; its counts stay while something needs them.
    if (current_) current_->dropKept();
    current_.reset();
    if (text_ && area.width >= 1) current_ = makeRows(area.width);
    drawnText_ = textNumber_;
    drawnWidth_ = area.width;
    ++breaks_;
  }
  Event draw;
  draw.height = area.height;
  draw.view = currentView();
  pushDraw(draw);
  Work work = drawWork();
  hurry_ = false;
  bool caughtUp = catchUp(work);
  // The number asked for is answered once it is known, however it became
  // known (Home, a key, or the counting here).
  if (caughtUp && wantNumber_) {
    if (anchor_.number || (anchor_.rows && settleNumber(work))) wantNumber_ = false;
  }
  if (caughtUp) {
    print(grid, area);
  } else {
    printShown(grid, area);
  }
  if (current_) current_->trim();
  if (busy()) notify();
}

void ResultPane::print(terminal::CellGrid& grid, const terminal::Rect& area) {
  Work work = Work::unlimited();
  const View view = currentView();
  if (!*hasRows(view, work)) {
    shown_.clear();
    return;
  }
  // A last page still to be found: the rows shown before stay.
  if (anchor_.rows != current_) {
    printShown(grid, area);
    return;
  }
  shown_.clear();
  size_t slot = anchor_.slot;
  long row = std::max(anchor_.row, 0L);
  while (static_cast<int>(shown_.size()) < area.height && slot < view.slots()) {
    if (!*current_->hasRow(slot, row, work)) {
      ++slot;
      row = 0;
      continue;
    }
    shown_.emplace_back(*current_->rowText(slot, row, work));
    ++row;
  }
  printShown(grid, area);
}

void ResultPane::printShown(terminal::CellGrid& grid, const terminal::Rect& area) const {
  for (size_t i = 0; i < shown_.size() && static_cast<int>(i) < area.height; ++i) {
    terminal::printText(grid, area.x, area.y + static_cast<int>(i), area.width, shown_[i], kTextStyle, eastAsian_);
  }
}

std::optional<long> ResultPane::knownNumber() const {
  if (anchor_.number) return anchor_.number;
  if (!anchor_.rows) return std::nullopt;
  const std::optional<long> before = anchor_.rows->knownRowsBefore(anchor_.slot);
  if (!before) return std::nullopt;
  return *before + anchor_.row;
}

std::optional<long> ResultPane::knownFirstRow() {
  if (!pending_.empty()) return std::nullopt;
  anchor_.number = knownNumber();
  if (anchor_.number) return anchor_.number;
  wantNumber_ = true;
  notify();
  return std::nullopt;
}

long ResultPane::firstRow() {
  Work work = Work::unlimited();
  catchUp(work);
  if (!anchor_.number) settleNumber(work);
  return *anchor_.number;
}

std::string ResultPane::text() const { return text_ ? cells::expandTabs(wholeTextOf(*text_)) : std::string(); }

long ResultPane::rowCount() {
  Work work = Work::unlimited();
  catchUp(work);
  if (!text_ || drawnWidth_ < 1) return 0;
  std::shared_ptr<PaneRows> rows = current_;
  if (textNumber_ != drawnText_ || !rows) rows = makeRows(drawnWidth_);
  return *rows->rowsBefore(rows->slots(), work);
}

}  // namespace explorer
