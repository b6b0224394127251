#pragma once
// The explorer's wiring: runExplorer builds ExplorerScreen over the loaded
// document and runs its event loop; the handlers here are the live query,
// the key filter and the redraw after a change of the result pane's text.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "document/dom.hpp"
#include "explorer/event_loop.hpp"
#include "explorer/explorer_screen.hpp"
#include "explorer/result_pane.hpp"
#include "selector/document_index.hpp"
#include "terminal/events.hpp"
#include "terminal/screen.hpp"

namespace cli {

// The label of the selector field.
inline constexpr std::string_view kSelectorLabel = "Enter a CSS Selector";

// The text ResultPane holds before DocumentText replaces it.
inline constexpr std::string_view kLoadingText = "Loading html document...";

// Opens the terminal surface the explorer draws on, or fails with the reason.
using SurfaceFactory = std::function<base::Result<std::unique_ptr<terminal::Surface>>()>;

// The result pane, holding the text "Loading html document..." and no change
// handler; `eastAsian` is the East Asian width setting.
explorer::ResultPane newView(bool eastAsian);

// The key filter: Tab (key code 9) moves the focus to the other widget and is
// consumed (nothing returned); every other key, Shift-Tab included, is
// returned unchanged.
std::optional<terminal::KeyEvent> captureTab(explorer::ExplorerScreen& screen, const terminal::KeyEvent& key);

// The live query for `selector`: replaces the pane's text exactly once, with
// processSearch's entries (outer HTML of the matches, or the values that
// "::text" and "::attr(NAME)" take), with "No nodes found for " and the
// selector when there is no entry, or with `documentText` for an empty
// selector. The pane keeps referring to `documentText` and to the tree under
// `root`, which must outlive its use of them. `index`, when not null, is the
// tree's index, from which the query finds its candidates; the pane may
// refer to it too.
void onSelectorChanged(explorer::ResultPane& pane, std::string_view selector, std::string_view documentText,
                       const document::DocNode* root, const selector::DocumentIndex* index = nullptr);

// The pane's change handler: posts `redraw` to the update queue (waiting
// while it is full) and waits until the event loop has run it. Returns at
// once when the queues are closed. Must not run on the event loop.
void onViewChanged(explorer::TaskQueues& queues, std::function<void()> redraw);

// Runs the explorer on the controlling terminal until Ctrl-C. Fails with the
// terminal layer's message when the screen cannot be set up or the terminal
// fails while the explorer runs; the terminal is given back in every case.
// `documentText` and the tree under `root` are only read.
base::Result<void> runExplorer(std::string_view documentText, const document::DocNode* root);

// The same on the surface that `open` gives (tests pass a fake).
base::Result<void> runExplorer(std::string_view documentText, const document::DocNode* root,
                               const SurfaceFactory& open);

}  // namespace cli
