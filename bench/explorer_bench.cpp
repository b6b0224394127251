// Scrolling a huge answer (PaneScroll): the first frame and each scrolling
// key on the answer to "*", "html" and "body" over a generated page (or the
// file SIVO_BENCH_DOC), from the key to the frame that shows where it leads.
//
// Key-to-frame latency of the explorer on a large document: for each key of
// a typed selector (and of deleting it again), the time of the whole query
// and of showing its answer (the query worker's work and the loop's, done
// here in one thread, through the field's change handler), one redraw of the
// whole layout into a 200 x 50 grid and the frame's bytes for an xterm (all
// but the write to the terminal itself), with the document's index ready as
// the explorer has it once its background build is done. The document is the
// file named by SIVO_BENCH_DOC; without it nothing is measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/parse.hpp"
#include "explorer/explorer_screen.hpp"
#include "main/match_text.hpp"
#include "main/process_search.hpp"
#include "main/query_worker.hpp"
#include "main/run_explorer.hpp"
#include "selector/document_index.hpp"
#include "selector/search.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/term_desc.hpp"
#include "terminal/tparm.hpp"

namespace {

// Whether the pane asks for another frame to finish what a key started.
bool paneBusy(explorer::ResultPane& pane) { return pane.busy(); }

struct LoadedDoc {
  std::string text;
  std::unique_ptr<document::Document> doc;
  // The explorer builds it in the background while the document is shown;
  // by the time a person types it is ready.
  std::unique_ptr<const selector::DocumentIndex> index;
};

const LoadedDoc* benchDocument() {
  static const std::unique_ptr<LoadedDoc> loaded = []() -> std::unique_ptr<LoadedDoc> {
    const char* path = std::getenv("SIVO_BENCH_DOC");
    if (path == nullptr || *path == '\0') return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    auto d = std::make_unique<LoadedDoc>();
    std::stringstream s;
    s << in.rdbuf();
    d->text = s.str();
    auto parsed = document::parseDocument(d->text);
    if (!parsed) return nullptr;
    d->doc = std::move(parsed.value());
    d->index = selector::DocumentIndex::build(*d->doc->root);
    return d;
  }();
  return loaded.get();
}

// The document, or null after marking `state` as skipped.
const LoadedDoc* benchDocumentFor(benchmark::State& state) {
  const LoadedDoc* d = benchDocument();
  if (d == nullptr) state.SkipWithError("SIVO_BENCH_DOC cannot be read");
  return d;
}

double percentileMs(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

terminal::KeyEvent character(char c) {
  terminal::KeyEvent k;
  k.code = terminal::kKeyCharacter;
  k.character = static_cast<unsigned char>(c);
  return k;
}

terminal::KeyEvent backspace() {
  terminal::KeyEvent k;
  k.code = terminal::kKeyBackspace127;
  return k;
}

// Types `selector` key by key into the explorer's field, then deletes it
// again, timing each key up to the end of its redraw.
void typeAndDelete(benchmark::State& state, const std::string& selector) {
  const LoadedDoc* d = benchDocumentFor(state);
  if (d == nullptr) return;
  std::vector<double> typing;
  std::vector<double> deleting;
  auto desc = terminal::builtinTermDesc("xterm-256color");
  terminal::RenderTarget target(*desc, true);
  for (auto _ : state) {
    state.PauseTiming();
    // The pane shows the document as runExplorer gives it: a view, not a copy.
    explorer::ResultPane pane = cli::newView(false);
    pane.replaceText(explorer::WholeText::viewOf(d->text));
    explorer::ExplorerScreen screen(explorer::SelectorInput(std::string(cli::kSelectorLabel)), std::move(pane));
    screen.input().setChangeHandler([&](const std::string& text) {
      auto entries = std::make_shared<cli::EntryStore>();
      if (!text.empty()) {
        selector::Search search(d->doc->root, text, d->index.get());
        std::vector<selector::Entry> found;
        search.advance(found, SIZE_MAX);
        entries->append(found);
      }
      auto answer = std::make_shared<cli::MatchText>(entries, d->doc->root);
      answer->grow(entries->size(), true);
      cli::showAnswer(screen.pane(), text, d->text, answer);
    });
    terminal::CellGrid grid(200, 50);
    screen.draw(grid);
    terminal::TermOutput frame;
    grid.render(target, frame);
    state.ResumeTiming();
    auto press = [&](const terminal::KeyEvent& key, std::vector<double>& into) {
      auto start = std::chrono::steady_clock::now();
      screen.deliverKey(key);
      screen.draw(grid);
      frame.clear();
      grid.render(target, frame);
      std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      into.push_back(took.count());
    };
    for (char c : selector) press(character(c), typing);
    for (size_t i = 0; i < selector.size(); ++i) press(backspace(), deleting);
  }
  state.counters["type_median_ms"] = percentileMs(typing, 0.5);
  state.counters["type_worst_ms"] = percentileMs(typing, 1.0);
  state.counters["delete_median_ms"] = percentileMs(deleting, 0.5);
  state.counters["delete_worst_ms"] = percentileMs(deleting, 1.0);
  state.counters["doc_MB"] = static_cast<double>(d->text.size()) / 1e6;
}

// The parts of one key's latency for the whole selector: the query with its
// whole result text written (as pipe mode does), the matching alone, and
// showing the result (replacing the pane's text and redrawing, which writes
// only the matches on screen).
void queryOnly(benchmark::State& state, const std::string& selector) {
  const LoadedDoc* d = benchDocumentFor(state);
  if (d == nullptr) return;
  size_t bytes = 0;
  for (auto _ : state) {
    cli::SearchResult r = cli::processSearch(selector, d->doc->root);
    bytes = r.text.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["result_MB"] = static_cast<double>(bytes) / 1e6;
}

// The matching alone, without writing any outer HTML: by a walk over the
// tree as pipe mode does it, or from the document's index as the explorer
// does it.
void matchOnly(benchmark::State& state, const std::string& selector, bool indexed) {
  const LoadedDoc* d = benchDocumentFor(state);
  if (d == nullptr) return;
  size_t found = 0;
  for (auto _ : state) {
    std::vector<const document::DocNode*> nodes =
        selector::queryDocument(d->doc->root, selector, indexed ? d->index.get() : nullptr);
    found = nodes.size();
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["matches"] = static_cast<double>(found);
}

// Building the index the explorer queries, and its size.
void indexBuild(benchmark::State& state) {
  const LoadedDoc* d = benchDocumentFor(state);
  if (d == nullptr) return;
  size_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<const selector::DocumentIndex> index = selector::DocumentIndex::build(*d->doc->root);
    bytes = index->memoryBytes();
    benchmark::DoNotOptimize(index);
  }
  state.counters["index_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["doc_MB"] = static_cast<double>(d->text.size()) / 1e6;
}

void showResult(benchmark::State& state, const std::string& selector) {
  const LoadedDoc* d = benchDocumentFor(state);
  if (d == nullptr) return;
  std::vector<const document::DocNode*> matches = selector::queryDocument(d->doc->root, selector);
  explorer::ResultPane pane = cli::newView(false);
  explorer::ExplorerScreen screen(explorer::SelectorInput(std::string(cli::kSelectorLabel)), std::move(pane));
  terminal::CellGrid grid(200, 50);
  for (auto _ : state) {
    if (matches.empty()) {
      screen.pane().replaceText("No nodes found for " + selector);
    } else {
      screen.pane().replaceText(std::make_shared<cli::MatchText>(matches));
    }
    screen.draw(grid);
  }
}

// Redraws without a change (scrolling keys): the cached display rows are reused.
void scrollRedraw(benchmark::State& state) {
  const LoadedDoc* d = benchDocumentFor(state);
  if (d == nullptr) return;
  explorer::ResultPane pane = cli::newView(false);
  pane.replaceText(d->text);
  explorer::ExplorerScreen screen(explorer::SelectorInput(std::string(cli::kSelectorLabel)), std::move(pane));
  screen.toggleFocus();
  terminal::CellGrid grid(200, 50);
  screen.draw(grid);
  terminal::KeyEvent down;
  down.code = terminal::kKeyPageDown;
  for (auto _ : state) {
    screen.deliverKey(down);
    screen.draw(grid);
  }
}

// A generated page of about `megabytes` MB: sections of nested lists,
// paragraphs and tables, about ten elements deep, one line per element
// run, so the answer to "*" is many times the page.
std::string generatedPage(size_t megabytes) {
  std::string page = "<!DOCTYPE html><html><head><title>Generated</title></head><body>\n";
  const size_t target = megabytes << 20;
  for (int i = 0; page.size() < target; ++i) {
    const std::string n = std::to_string(i);
    page += "<div class=\"section\" id=\"s" + n + "\"><div class=\"inner\"><h2>Section " + n +
            "</h2>\n<ul class=\"nav\"><li><a href=\"/a?i=" + n +
            "&amp;x=1\">first link</a></li><li><a href=\"/b\">"
            "second</a></li></ul>\n<p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit &amp; more "
            "text that is long enough to wrap in a narrow view.</p>\n<table><tr><td>cell</td><td>" +
            n + "</td></tr></table></div></div>\n";
  }
  return page + "</body></html>\n";
}

// The page scrolled in these benchmarks: the file SIVO_BENCH_DOC when set
// (loaded once for all the benchmarks), else a generated page of
// SIVO_BENCH_PAGE_MB (default 48) MB.
const LoadedDoc* scrollDocument() {
  const char* path = std::getenv("SIVO_BENCH_DOC");
  if (path != nullptr && *path != '\0') return benchDocument();
  static const std::unique_ptr<LoadedDoc> generated = []() -> std::unique_ptr<LoadedDoc> {
    auto d = std::make_unique<LoadedDoc>();
    const char* mb = std::getenv("SIVO_BENCH_PAGE_MB");
    d->text = generatedPage(mb != nullptr && *mb != '\0' ? std::strtoul(mb, nullptr, 10) : 48);
    auto parsed = document::parseDocument(d->text);
    if (!parsed) return nullptr;
    d->doc = std::move(parsed.value());
    return d;
  }();
  return generated.get();
}

terminal::KeyEvent namedKey(terminal::KeyCode code) {
  terminal::KeyEvent k;
  k.code = code;
  return k;
}

// One draw of the pane as the explorer's loop does it after a key, and the
// further draws it asks for until the view the key leads to is shown; the
// time of them all, and the longest single draw in `worstFrame`.
double showKey(explorer::ResultPane& pane, terminal::CellGrid& grid, const terminal::Rect& area,
               const terminal::KeyEvent* key, int& frames, double& worstFrame) {
  auto start = std::chrono::steady_clock::now();
  if (key != nullptr) pane.onKey(*key);
  frames = 0;
  do {
    auto frameStart = std::chrono::steady_clock::now();
    pane.draw(grid, area);
    ++frames;
    std::chrono::duration<double, std::milli> frame = std::chrono::steady_clock::now() - frameStart;
    worstFrame = std::max(worstFrame, frame.count());
  } while (paneBusy(pane));
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// The scrolling keys on the answer to `selector`, from a fresh pane each
// round (nothing counted before): the first frame, then End, Up, Home, Page
// Down and Page Up, each from key to the frame that shows where it leads,
// in a pane of 198 x 46 cells (a 200 x 50 terminal).
void scrollAnswer(benchmark::State& state, const std::string& selector) {
  const LoadedDoc* d = scrollDocument();
  if (d == nullptr) {
    state.SkipWithError("no page");
    return;
  }
  auto text = std::make_shared<cli::MatchText>(selector::queryItems(d->doc->root, selector));
  const terminal::Rect area{1, 3, 198, 46};
  terminal::CellGrid grid(200, 50);
  const std::pair<const char*, terminal::KeyCode> keys[] = {
      {"end", terminal::kKeyEnd},
      {"up_after_end", terminal::kKeyUp},
      {"home", terminal::kKeyHome},
      {"page_down", terminal::kKeyPageDown},
      {"page_up", terminal::kKeyPageUp},
      {"end_again", terminal::kKeyEnd},
      {"page_up_after_end", terminal::kKeyPageUp},
  };
  std::vector<std::vector<double>> times(std::size(keys) + 1);
  int mostFrames = 0;
  double worstFrame = 0;
  for (auto _ : state) {
    explorer::ResultPane pane;
    pane.replaceText(text);
    int frames = 0;
    times[0].push_back(showKey(pane, grid, area, nullptr, frames, worstFrame));
    mostFrames = std::max(mostFrames, frames);
    for (size_t k = 0; k < std::size(keys); ++k) {
      const terminal::KeyEvent key = namedKey(keys[k].second);
      times[k + 1].push_back(showKey(pane, grid, area, &key, frames, worstFrame));
      mostFrames = std::max(mostFrames, frames);
    }
  }
  state.counters["first_frame_ms"] = percentileMs(times[0], 0.5);
  for (size_t k = 0; k < std::size(keys); ++k) {
    state.counters[std::string(keys[k].first) + "_ms"] = percentileMs(times[k + 1], 0.5);
  }
  state.counters["most_frames"] = mostFrames;
  state.counters["worst_frame_ms"] = worstFrame;
  state.counters["entries"] = static_cast<double>(text->pieceCount());
  state.counters["doc_MB"] = static_cast<double>(d->text.size()) / 1e6;
}

// Registered while the program starts, so only the variable is looked at
// here: the document is loaded by the first benchmark that runs, once other
// libraries' static tables are ready.
const bool registeredScrolling = [] {
  for (const char* selector : {"*", "html", "body"}) {
    benchmark::RegisterBenchmark((std::string("PaneScroll/") + selector).c_str(),
                                 [s = std::string(selector)](benchmark::State& st) { scrollAnswer(st, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return true;
}();

const bool registered = [] {
  const char* path = std::getenv("SIVO_BENCH_DOC");
  if (path == nullptr || *path == '\0') {
    std::cerr << "explorer_bench: set SIVO_BENCH_DOC to a large HTML file to measure\n";
    return false;
  }
  for (const char* selector : {"a", "div > p", ".nav a", ":contains(privacy)", "div", ":contains(p"}) {
    benchmark::RegisterBenchmark((std::string("KeyToFrame/") + selector).c_str(),
                                 [s = std::string(selector)](benchmark::State& st) { typeAndDelete(st, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("QueryOnly/") + selector).c_str(),
                                 [s = std::string(selector)](benchmark::State& st) { queryOnly(st, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("MatchOnly/") + selector).c_str(),
                                 [s = std::string(selector)](benchmark::State& st) { matchOnly(st, s, false); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("MatchIndexed/") + selector).c_str(),
                                 [s = std::string(selector)](benchmark::State& st) { matchOnly(st, s, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("ShowResult/") + selector).c_str(),
                                 [s = std::string(selector)](benchmark::State& st) { showResult(st, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  // What the field holds on the way to ".nav a": each key runs the query.
  for (const char* selector : {".n", ".na", ".nav", ".nav "}) {
    benchmark::RegisterBenchmark((std::string("MatchOnly/") + selector).c_str(),
                                 [s = std::string(selector)](benchmark::State& st) { matchOnly(st, s, false); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::RegisterBenchmark("IndexBuild", indexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("ScrollRedraw", scrollRedraw)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
