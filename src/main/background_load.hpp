#pragma once
// BackgroundLoad: the explorer's document, loaded, parsed and indexed on a
// thread of its own while the screen is already up. The stages follow one
// another (reading, parsing, indexing, done) or end in a failure; what a
// stage made stays unchanged from then on, so any thread that has seen the
// stage may read it without a lock.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "document/dom.hpp"
#include "main/io.hpp"
#include "selector/document_index.hpp"

namespace cli {

class BackgroundLoad {
 public:
  // Where the work is. Reading covers fetching a web address as well.
  enum class Stage : uint8_t { Reading, Parsing, Indexing, Done, Failed };

  // How far the work has come.
  struct Progress {
    Stage stage = Stage::Reading;
    // Bytes of the document read or received so far, and the size expected
    // in all (0 when it is not known: a pipe, a response without length).
    size_t received = 0;
    size_t total = 0;
    // From Parsing on: bytes of DocumentText parsed so far, and its size.
    size_t parsed = 0;
    size_t textSize = 0;
  };

  // Starts loading the document that `args` and `io` name, by loadDocument's
  // rules, then parses it (parseLoaded) and builds its index, on a thread of
  // its own. `args` is copied. Fails, having started nothing, when no thread
  // can be started.
  static base::Result<std::unique_ptr<BackgroundLoad>> start(std::span<const std::string_view> args, const Io& io);

  // Asks the work to stop and waits a moment for the thread; a thread still
  // blocked after that (a fetch notices a stop within about a second) is
  // left to finish on its own, holding what it uses.
  ~BackgroundLoad();
  // Not copyable: the thread refers to the object's state.
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;

  // Sets the function called on the loading thread after each change of
  // stage; it must only hand the news on (post to a queue). Called at once,
  // on the caller's thread, when the stage is already past Reading.
  void onStage(std::function<void()> notify);

  Progress progress() const;
  Stage stage() const;

  // Blocks until the stage is `stage` or later (Failed counts as later than
  // all), or until `timeout` has passed; returns the stage then.
  Stage waitFor(Stage stage, std::chrono::milliseconds timeout) const;

  // DocumentText, from Parsing on (empty before; it stays when the parse
  // fails).
  std::string_view text() const;
  // The document node of the tree, from Indexing on (null before).
  const document::DocNode* root() const;
  // The tree's index once Done; null before, and when it could not be built
  // (memory ran out), in which case queries walk the tree.
  const selector::DocumentIndex* index() const;
  // After Failed: the line the user sees on standard output (status 1).
  std::string failure() const;

  // Asks the work to end early: a read or a parse stops at once, a fetch
  // within about a second; the stage then becomes Failed.
  void stop();

  struct State;

 private:
  explicit BackgroundLoad(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace cli
