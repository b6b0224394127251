#pragma once
// Runs the built sivo binary in a real terminal: tmux runs it in a detached
// session of a given size, keys are typed with send-keys and the screen is
// read with capture-pane. Each session has its own tmux server.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Lines = std::vector<std::string>;

// `s` quoted for the shell.
std::string shellQuote(const std::string& s);

// Runs a shell command and returns its standard output.
std::string runShell(const std::string& command);

// Whether tmux is installed.
bool haveTmux();

// The lines of `text` without their line feeds.
Lines splitLines(const std::string& text);

// How a session is started.
struct SessionOptions {
  int width = 80;
  int height = 24;
  // TERM for sivo; nothing leaves it unset.
  std::optional<std::string> term = "xterm-256color";
  std::string lang = "C.UTF-8";
  // The document, written to a file given as the argument, or piped in on
  // standard input when `piped` is set.
  std::string document;
  bool piped = false;
  // When non-zero, sivo's address space is limited to this many KiB.
  long addressSpaceKiB = 0;
};

// One tmux server with one session running sivo inside a small shell script
// that prints "before-marker", records the terminal modes before and after,
// prints "exit status N" and then waits, so the screen can still be read
// after sivo has ended. The server and the scratch directory go with the
// object. Not copyable: it owns the server.
class TmuxSession {
 public:
  explicit TmuxSession(const SessionOptions& o);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Runs a tmux command on this session's server; its standard output.
  std::string tmux(const std::string& args) const;

  // Types `text` literally.
  void type(const std::string& text) const;
  // Sends raw bytes, written in hex ("1b 5b 41").
  void sendBytes(const std::string& hex) const;
  // Presses keys by tmux name (Tab, BSpace, C-c, NPage, M-Left, ...).
  void press(const std::string& keys) const;

  // The screen's lines; with escapes, colours included.
  Lines screen(bool escapes = false) const;

  // The cursor as "x,y".
  std::string cursor() const;

  // Polls the screen until `ready` holds; gives up after a long time (only
  // so that a broken run cannot hang) and returns whether it held.
  bool waitFor(const std::function<bool(const Lines&)>& ready);

  // Waits until the cursor stands at `xy` ("x,y"); the cursor is placed at
  // the end of a frame, so it may lag a moment behind the frame's text.
  bool waitForCursor(const std::string& xy);

  // Waits until line `y` reads `text` (trailing blanks ignored).
  bool waitForLine(size_t y, const std::string& text);

  // Waits until the whole screen reads `lines` (trailing blanks ignored).
  bool waitForScreen(const Lines& lines);

  // The last screen read by a wait, for failure messages.
  std::string lastScreen() const;

  // The stty -g output saved before and after the run ("before", "after").
  std::string modes(const std::string& which) const;

  // Whether the script has saved the modes after the run (stty writes its
  // line at once, so a line end means the file is complete).
  bool modesSavedAfter() const;

  // `s` without its trailing blanks.
  static std::string trimRight(std::string s);

 private:
  std::string dir_;
  std::string server_;
  Lines last_;
};

// "│" + text padded to `inner` columns + "│" (text of one-cell characters).
std::string boxed(const std::string& text, size_t inner);

// `s` repeated `n` times.
std::string repeat(const std::string& s, int n);

// "line 0\n" ... "line n-1\n".
std::string numberedLines(int n);

// A fixture for tests in a real terminal: skips them when tmux is missing.
class TmuxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

}  // namespace testing_support
