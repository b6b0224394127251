#pragma once
// The explorer's wiring: runExplorer opens the screen at once, while
// BackgroundLoad loads, parses and indexes the document, builds
// ExplorerScreen and runs its event loop; the handlers here are the live
// query (run by QueryWorker, off the key path), the key filter and the
// redraw after a change of the result pane's text.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "explorer/event_loop.hpp"
#include "explorer/explorer_screen.hpp"
#include "explorer/result_pane.hpp"
#include "main/background_load.hpp"
#include "main/io.hpp"
#include "main/match_text.hpp"
#include "main/query_worker.hpp"
#include "terminal/events.hpp"
#include "terminal/screen.hpp"

namespace cli {

// The label of the selector field.
inline constexpr std::string_view kSelectorLabel = "Enter a CSS Selector";

// The text ResultPane holds while the document is not there.
inline constexpr std::string_view kLoadingText = "Loading html document...";

// The note the pane shows while a search takes longer than a moment.
inline constexpr std::string_view kSearchingNote = "searching...";

// Opens the terminal surface the explorer draws on, or fails with the reason.
using SurfaceFactory = std::function<base::Result<std::unique_ptr<terminal::Surface>>()>;

// The result pane, holding the text "Loading html document..." and no change
// handler; `eastAsian` is the East Asian width setting.
explorer::ResultPane newView(bool eastAsian);

// The loading text followed by how far loading has come: the amount read
// or received and, when the size is known, the share of it; once the text
// is there, how far parsing has come.
std::string loadingText(const BackgroundLoad::Progress& progress);

// The key filter: Tab (key code 9) moves the focus to the other widget and is
// consumed (nothing returned); every other key, Shift-Tab included, is
// returned unchanged.
std::optional<terminal::KeyEvent> captureTab(explorer::ExplorerScreen& screen, const terminal::KeyEvent& key);

// Shows the answer to `selector` in the pane, replacing its text exactly
// once: with `answer`'s entries (outer HTML of the matches, or the values
// that "::text" and "::attr(NAME)" take), which may still grow; when the
// answer is complete and has none, with "No nodes found for " and the
// selector, or with `documentText` for an empty selector. The pane keeps
// referring to `documentText`, to `answer` and to the tree its entries
// belong to.
void showAnswer(explorer::ResultPane& pane, std::string_view selector, std::string_view documentText,
                std::shared_ptr<const MatchText> answer);

// The pane's change handler: posts `redraw` to the update queue (waiting
// while it is full) and waits until the event loop has run it. Returns at
// once when the queues are closed. Must not run on the event loop.
void onViewChanged(explorer::TaskQueues& queues, std::function<void()> redraw);

// Explorer mode on the controlling terminal: opens the screen within a few
// milliseconds, loading the document (the source that `args` and `io`
// name) meanwhile, and runs the explorer until Ctrl-C. Returns the exit
// status, having written the message, if any: 0 after Ctrl-C; a load or
// parse failure's line on io.out, status 1, after the screen is closed;
// memory running out while querying or drawing, its line on io.err, status
// 1; a screen that cannot be set up, a terminal failing while the explorer
// runs, or a thread that cannot be started, the reason on io.err, status 2.
// A load that fails before the screen could open, or while a screen that
// cannot be set up is given up, reports the load failure.
int runExplorer(std::span<const std::string_view> args, const Io& io);

// The same on the surface that `open` gives (tests pass a fake).
int runExplorer(std::span<const std::string_view> args, const Io& io, const SurfaceFactory& open);

}  // namespace cli
