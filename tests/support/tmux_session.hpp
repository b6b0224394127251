#pragma once
// Runs the built binary in a real terminal for the end-to-end tests: tmux
// runs sivo in a detached session of a given size, keys are typed with
// send-keys and the screen is read with capture-pane. Each session has its
// own tmux server.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

using Lines = std::vector<std::string>;

// Quotes `s` for the shell.
std::string shellQuote(const std::string& s);

// Runs a shell command and returns its standard output.
std::string run(const std::string& command);

// Whether tmux can be run.
bool haveTmux();

// `text` cut into its lines, without their line ends.
Lines splitLines(const std::string& text);

// How a session is started.
struct SessionOptions {
  int width = 80;
  int height = 24;
  std::string term = "xterm-256color";
  std::string lang = "C.UTF-8";
  // The document, written to a file given as the argument, or piped in on
  // standard input when `piped` is set.
  std::string document;
  bool piped = false;
  // When non-zero, sivo's address space is limited to this many KiB.
  long addressSpaceKiB = 0;
};

// One tmux server with one session running sivo inside a small shell script
// that records the terminal modes before and after and then waits, so the
// screen can still be read after sivo has ended. Not copyable: it owns the
// server and a scratch directory.
class TmuxSession {
 public:
  explicit TmuxSession(const SessionOptions& o);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Runs a tmux command on this session's server.
  std::string tmux(const std::string& args) const;

  // Types `text` literally.
  void type(const std::string& text) const;
  // Sends raw bytes, written in hex ("1b 5b 41").
  void sendBytes(const std::string& hex) const;
  // Presses keys by tmux name (Tab, BSpace, C-c, NPage, ...).
  void press(const std::string& keys) const;

  // The screen's lines; with escapes, colours included.
  Lines screen(bool escapes = false) const;

  // The cursor as "x,y".
  std::string cursor() const;

  // The process id of sivo while it runs, or -1.
  pid_t sivoPid() const;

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

  // The stty -g output saved before and after the run.
  std::string modes(const std::string& which) const;

  // Whether the script has saved the modes after the run (stty writes its
  // line at once, so a line end means the file is complete).
  bool modesSavedAfter() const;

  static std::string trimRight(std::string s);

 private:
  std::string dir_;
  std::string server_;
  Lines last_;
};

// "│" + text padded to `inner` columns + "│" (text of one-cell characters).
std::string boxed(const std::string& text, size_t inner);

}  // namespace testing_support
