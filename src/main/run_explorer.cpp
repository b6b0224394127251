#include "main/run_explorer.hpp"

#include <utility>

#include "base/format_message.hpp"
#include "explorer/selector_input.hpp"
#include "main/background_index.hpp"
#include "main/match_text.hpp"
#include "selector/search.hpp"

namespace cli {

explorer::ResultPane newView(bool eastAsian) {
  explorer::ResultPane pane(eastAsian);
  pane.replaceText(kLoadingText);
  return pane;
}

std::optional<terminal::KeyEvent> captureTab(explorer::ExplorerScreen& screen, const terminal::KeyEvent& key) {
  if (key.code != terminal::kKeyTab) return key;
  screen.toggleFocus();
  return std::nullopt;
}

void onSelectorChanged(explorer::ResultPane& pane, std::string_view selector, std::string_view documentText,
                       const document::DocNode* root, const selector::DocumentIndex* index) {
  // The same query as processSearch; the pane writes the entries it shows,
  // so a huge result costs no more than a small one.
  selector::QueryItems items;
  if (!selector.empty() && root != nullptr) items = selector::queryItems(root, selector, index);
  if (items.size() == 0) {
    if (selector.empty()) {
      pane.replaceText(explorer::WholeText::viewOf(documentText));
    } else {
      pane.replaceText(base::formatMessage("No nodes found for %s", {selector}));
    }
    return;
  }
  pane.replaceText(std::make_shared<MatchText>(std::move(items)));
}

void onViewChanged(explorer::TaskQueues& queues, std::function<void()> redraw) {
  auto done = std::make_shared<explorer::Completion>();
  if (!queues.postRedraw(explorer::RedrawRequest{std::move(redraw), done})) return;
  done->wait();
}

base::Result<void> runExplorer(std::string_view documentText, const document::DocNode* root) {
  return runExplorer(documentText, root, []() -> base::Result<std::unique_ptr<terminal::Surface>> {
    base::Result<std::unique_ptr<terminal::Screen>> started = terminal::Screen::start();
    if (!started) return started.error();
    return std::unique_ptr<terminal::Surface>(std::move(started.value()));
  });
}

base::Result<void> runExplorer(std::string_view documentText, const document::DocNode* root,
                               const SurfaceFactory& open) {
  base::Result<std::unique_ptr<terminal::Surface>> opened = open();
  if (!opened) return opened.error();
  std::unique_ptr<terminal::Surface> surface = std::move(opened.value());
  const bool eastAsian = surface->eastAsian();

  // Built while the user looks at the document; until it is ready, queries
  // walk the tree. Results may refer to it, so it outlives the screen.
  BackgroundIndex index(root);
  // No change handler is set yet, so neither replacement asks for a redraw.
  explorer::ResultPane pane = newView(eastAsian);
  pane.replaceText(explorer::WholeText::viewOf(documentText));
  explorer::SelectorInput input{std::string(kSelectorLabel), eastAsian};
  explorer::ExplorerScreen screen(std::move(input), std::move(pane));
  screen.input().setChangeHandler([&screen, &index, documentText, root](const std::string& text) {
    onSelectorChanged(screen.pane(), text, documentText, root, index.get());
  });
  screen.setFocus(explorer::Focus::Input);

  explorer::EventLoop loop(screen, *surface,
                           [&screen](const terminal::KeyEvent& key) { return captureTab(screen, key); });
  // The handler runs on the pane's notifier thread, which the pane stops
  // only after the loop has closed the queues: it holds the queues, and the
  // redraw it posts only ever runs on the loop.
  explorer::EventLoop* loopPtr = &loop;
  base::Result<void> notifier = screen.pane().setChangeHandler(
      [queues = loop.queues(), loopPtr] { onViewChanged(*queues, [loopPtr] { loopPtr->redraw(); }); });
  if (!notifier) {
    surface->end();
    return notifier.error();
  }
  base::Result<void> ran = loop.run();
  surface->end();
  return ran;
}

}  // namespace cli
