#include "main/run_explorer.hpp"

#include <chrono>
#include <cstdio>
#include <new>
#include <utility>

#include "base/big_memory.hpp"
#include "base/format_message.hpp"
#include "explorer/pane_text.hpp"
#include "explorer/selector_input.hpp"
#include "main/failures.hpp"
#include "main/match_text.hpp"
#include "selector/search.hpp"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using Stage = BackgroundLoad::Stage;

// A load that is done within this time opens the screen straight on the
// document, so that a small page never flashes the loading text.
constexpr auto kGrace = std::chrono::milliseconds(30);
// How often the loading text and the searching note are brought up to date.
constexpr auto kRefresh = std::chrono::milliseconds(100);
// A search that has run this long without an answer on screen gets the note.
constexpr auto kSearchingAfter = std::chrono::milliseconds(150);

// An amount of bytes as people read it: "512 bytes", "12.3 kB", "245.8 MB".
std::string amountOf(size_t bytes) {
  char buf[32];
  if (bytes < 1000) {
    std::snprintf(buf, sizeof buf, "%zu bytes", bytes);
  } else if (bytes < 1000 * 1000) {
    std::snprintf(buf, sizeof buf, "%.1f kB", static_cast<double>(bytes) / 1e3);
  } else if (bytes < 1000 * 1000 * 1000) {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / 1e9);
  }
  return buf;
}

// The whole share `part` of `whole`, in per cent.
int percentOf(size_t part, size_t whole) {
  if (whole == 0) return 0;
  if (part >= whole) return 100;
  return static_cast<int>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

// What ended a session, besides Ctrl-C.
struct SessionEnd {
  // The terminal's failure, or a thread that could not be started (status 2).
  std::optional<base::Error> error;
  // The load or parse failure's line (status 1, on standard output).
  std::optional<std::string> loadFailure;
};

// One run of the explorer: the widgets, the event loop and the query
// worker over the document that `load` brings. Everything but the
// constructor runs on the event loop's thread.
class Session {
 public:
  Session(BackgroundLoad& load, terminal::Surface& surface);
  SessionEnd run();

 private:
  void onSelectorChanged(const std::string& text);
  void onStage();
  void onAnswer(const QueryWorker::Answer& answer);
  void onTimer();
  // Brings the pane in line with the field's text and the load's stage.
  void update();
  void showLoading();
  void showDocument();
  void startSearch();
  // The entries from the top of an answer that fill the view (each at least
  // one row, a page of at least one row): none known when the view follows
  // the end, which needs all of them, or its first row is not known yet.
  std::optional<size_t> entriesForView();
  // Forgets the request whose answer is wanted, and the note with it.
  void forgetWanted();
  // Whether an answer with `count` entries so far, not complete, already
  // shows the view the complete one would: the view does not follow the end
  // and its rows are all among the first entries (each at least one row).
  bool fillsView(size_t count);
  void schedule();
  // Whether the pane shows the loading text while the tree is still to
  // come, which the timer keeps up to date.
  bool loadingShown() const;
  // Work posted from another thread to run on the loop.
  void post(std::function<void()> work);

  // What the pane shows; Nothing only before the first text is chosen.
  enum class Shows { Nothing, Loading, Document, Answer };

  BackgroundLoad& load_;
  explorer::ExplorerScreen screen_;
  explorer::EventLoop loop_;
  std::unique_ptr<QueryWorker> worker_;
  std::string selector_;
  Shows shows_ = Shows::Nothing;
  // The selector whose complete answer (or no-match message) the pane shows.
  std::optional<std::string> answered_;
  // The request whose answer is wanted (0: none), for which selector, since
  // when; and its answer once the pane shows it while it still grows.
  uint64_t wanted_ = 0;
  std::string wantedSelector_;
  Clock::time_point wantedSince_;
  std::shared_ptr<MatchText> growing_;
  std::optional<std::string> loadFailure_;
  bool outOfMemory_ = false;
};

Session::Session(BackgroundLoad& load, terminal::Surface& surface)
    : load_(load),
      screen_(explorer::SelectorInput{std::string(kSelectorLabel), surface.eastAsian()},
              newView(surface.eastAsian()), surface.eastAsian()),
      loop_(screen_, surface, [this](const terminal::KeyEvent& key) { return captureTab(screen_, key); }) {
  // No change handler is set yet, so the first text asks for no redraw.
  if (load_.stage() == Stage::Reading) {
    showLoading();
  } else {
    showDocument();
  }
  screen_.input().setChangeHandler([this](const std::string& text) { onSelectorChanged(text); });
  screen_.setFocus(explorer::Focus::Input);
  loop_.setTimerHandler([this] { onTimer(); });
}

void Session::post(std::function<void()> work) {
  loop_.queues()->postRedraw(explorer::RedrawRequest{std::move(work), {}});
}

SessionEnd Session::run() {
  SessionEnd end;
  // The handler runs on the pane's notifier thread: it holds the queues, and
  // the redraw it posts only ever runs on the loop.
  explorer::EventLoop* loopPtr = &loop_;
  base::Result<void> handled = screen_.pane().setChangeHandler(
      [queues = loop_.queues(), loopPtr] { onViewChanged(*queues, [loopPtr] { loopPtr->redraw(); }); });
  if (!handled) {
    end.error = handled.error();
    return end;
  }
  base::Result<std::unique_ptr<QueryWorker>> worker = QueryWorker::start(
      [this](QueryWorker::Answer answer) { post([this, answer = std::move(answer)] { onAnswer(answer); }); });
  if (!worker) {
    end.error = worker.error();
    return end;
  }
  worker_ = std::move(worker.value());
  // The load's news is posted; work still queued when the loop ends is
  // dropped with the queues.
  load_.onStage([queues = loop_.queues(), this] {
    queues->postRedraw(explorer::RedrawRequest{[this] { onStage(); }, {}});
  });
  schedule();
  base::Result<void> ran = loop_.run();
  load_.onStage(nullptr);
  worker_.reset();
  if (outOfMemory_) throw std::bad_alloc();
  if (loadFailure_) {
    end.loadFailure = loadFailure_;
  } else if (!ran) {
    end.error = ran.error();
  }
  return end;
}

void Session::onSelectorChanged(const std::string& text) {
  selector_ = text;
  update();
}

void Session::onStage() {
  if (load_.stage() == Stage::Failed) {
    if (!loadFailure_) loadFailure_ = load_.failure();
    loop_.stop();
    return;
  }
  update();
}

void Session::update() {
  if (selector_.empty()) {
    worker_->cancel();
    forgetWanted();
    if (load_.text().data() != nullptr || load_.stage() != Stage::Reading) {
      showDocument();
    } else {
      showLoading();
    }
    return;
  }
  const document::DocNode* root = load_.root();
  if (root == nullptr) {
    // The query runs the moment the tree is there; until then the pane says
    // that it waits for the document.
    showLoading();
    schedule();
    return;
  }
  if (answered_ && *answered_ == selector_) {
    // The pane shows this selector's complete answer already.
    worker_->cancel();
    forgetWanted();
    return;
  }
  if (wanted_ != 0 && wantedSelector_ == selector_) return;
  startSearch();
}

void Session::startSearch() {
  // The first answer step comes once the view can be filled from the top of
  // the answer, or when the answer is complete (a view that follows the
  // end needs all of it).
  const size_t firstScreen = entriesForView().value_or(SIZE_MAX);
  wantedSelector_ = selector_;
  wantedSince_ = Clock::now();
  growing_.reset();
  wanted_ = worker_->request(selector_, load_.root(), load_.index(), firstScreen);
  schedule();
}

std::optional<size_t> Session::entriesForView() {
  explorer::ResultPane& pane = screen_.pane();
  if (pane.followEnd()) return std::nullopt;
  const std::optional<long> first = pane.knownFirstRow();
  if (!first) return std::nullopt;
  return static_cast<size_t>(std::max(*first, 0L) + std::max(pane.pageSize(), 1));
}

bool Session::fillsView(size_t count) {
  if (screen_.pane().pageSize() < 1) return false;
  const std::optional<size_t> needed = entriesForView();
  return needed && count >= *needed;
}

void Session::onAnswer(const QueryWorker::Answer& answer) {
  if (answer.request != wanted_) return;  // superseded
  if (answer.outOfMemory) {
    outOfMemory_ = true;
    loop_.stop();
    return;
  }
  if (growing_) {
    // Shown already: it grows in place.
    growing_->grow(answer.count, answer.complete);
    screen_.pane().textGrew();
  } else if (answer.complete || fillsView(answer.count)) {
    // Until then the pane keeps the answer before, which the new one
    // replaces as a whole.
    auto text = std::make_shared<MatchText>(answer.entries, load_.root());
    text->grow(answer.count, answer.complete);
    screen_.setPlaceholder("");
    showAnswer(screen_.pane(), wantedSelector_, load_.text(), text);
    shows_ = Shows::Answer;
    if (!answer.complete) growing_ = std::move(text);
  } else {
    return;
  }
  if (!answer.complete) return;
  answered_ = wantedSelector_;
  forgetWanted();
}

void Session::forgetWanted() {
  wanted_ = 0;
  growing_.reset();
  screen_.setNote("");
}

void Session::showLoading() {
  // The pane holds no text meanwhile, so the loading text leaves its scroll
  // state as it was: the document or the answer is shown as though it had
  // been there from the start.
  if (shows_ != Shows::Loading) screen_.pane().replaceText(std::string_view());
  screen_.setPlaceholder(loadingText(load_.progress()));
  shows_ = Shows::Loading;
  answered_.reset();
  growing_.reset();
}

void Session::showDocument() {
  if (shows_ == Shows::Document) return;
  screen_.setPlaceholder("");
  screen_.pane().replaceText(explorer::WholeText::viewOf(load_.text()));
  shows_ = Shows::Document;
  answered_.reset();
  growing_.reset();
}

void Session::onTimer() {
  if (loadingShown()) showLoading();
  const bool searching = wanted_ != 0 && Clock::now() - wantedSince_ >= kSearchingAfter;
  screen_.setNote(searching ? std::string(kSearchingNote) : std::string());
  schedule();
}

bool Session::loadingShown() const { return shows_ == Shows::Loading && load_.stage() < Stage::Indexing; }

void Session::schedule() {
  loop_.setTimer(loadingShown() || wanted_ != 0 ? std::optional(Clock::now() + kRefresh) : std::nullopt);
}

}  // namespace

explorer::ResultPane newView(bool eastAsian) {
  explorer::ResultPane pane(eastAsian);
  pane.replaceText(kLoadingText);
  return pane;
}

std::string loadingText(const BackgroundLoad::Progress& p) {
  std::string text(kLoadingText);
  if (p.stage == Stage::Reading) {
    if (p.received == 0 && p.total == 0) return text;
    text += " " + amountOf(p.received);
    if (p.total > 0) {
      text += " of " + amountOf(p.total);
      text += " (" + std::to_string(percentOf(p.received, p.total)) + "%)";
    }
    return text;
  }
  if (p.stage == Stage::Parsing) {
    text += " parsing, " + std::to_string(percentOf(p.parsed, p.textSize)) + "% of " + amountOf(p.textSize);
  }
  return text;
}

std::optional<terminal::KeyEvent> captureTab(explorer::ExplorerScreen& screen, const terminal::KeyEvent& key) {
  if (key.code != terminal::kKeyTab) return key;
  screen.toggleFocus();
  return std::nullopt;
}

void showAnswer(explorer::ResultPane& pane, std::string_view selector, std::string_view documentText,
                std::shared_ptr<const MatchText> answer) {
  if (answer->complete() && answer->pieceCount() == 0) {
    if (selector.empty()) {
      pane.replaceText(explorer::WholeText::viewOf(documentText));
    } else {
      pane.replaceText(base::formatMessage("No nodes found for %s", {selector}));
    }
    return;
  }
  pane.replaceText(std::move(answer));
}

void onViewChanged(explorer::TaskQueues& queues, std::function<void()> redraw) {
  auto done = std::make_shared<explorer::Completion>();
  if (!queues.postRedraw(explorer::RedrawRequest{std::move(redraw), done})) return;
  done->wait();
}

int runExplorer(std::span<const std::string_view> args, const Io& io) {
  return runExplorer(args, io, []() -> base::Result<std::unique_ptr<terminal::Surface>> {
    base::Result<std::unique_ptr<terminal::Screen>> started = terminal::Screen::start();
    if (!started) return started.error();
    return std::unique_ptr<terminal::Surface>(std::move(started.value()));
  });
}

int runExplorer(std::span<const std::string_view> args, const Io& io, const SurfaceFactory& open) {
  // The explorer's threads all allocate; under a limit on the address space
  // a heap of their own each would take room the document needs.
  base::shareHeapUnderAddressLimit();
  base::Result<std::unique_ptr<BackgroundLoad>> started = BackgroundLoad::start(args, io);
  if (!started) {
    writeIgnoringErrors(io.err, started.error().message + "\n");
    return 2;
  }
  BackgroundLoad& load = *started.value();
  auto failed = [&] {
    writeIgnoringErrors(io.out, load.failure() + "\n");
    return 1;
  };
  if (load.waitFor(Stage::Indexing, kGrace) == Stage::Failed) return failed();

  base::Result<std::unique_ptr<terminal::Surface>> opened = open();
  if (!opened) {
    // The load and the parse come first: their failure is the one reported.
    if (load.waitFor(Stage::Indexing, std::chrono::hours(24 * 365)) == Stage::Failed) return failed();
    writeIgnoringErrors(io.err, opened.error().message + "\n");
    return 2;
  }
  std::unique_ptr<terminal::Surface> surface = std::move(opened.value());
  SessionEnd end;
  try {
    Session session(load, *surface);
    end = session.run();
  } catch (const std::bad_alloc&) {
    // The terminal is given back before the message.
    surface->end();
    writeIgnoringErrors(io.err, queryOutOfMemoryMessage());
    return 1;
  }
  surface->end();
  if (end.loadFailure) {
    writeIgnoringErrors(io.out, *end.loadFailure + "\n");
    return 1;
  }
  if (end.error) {
    writeIgnoringErrors(io.err, end.error->message + "\n");
    return 2;
  }
  return 0;
}

}  // namespace cli
