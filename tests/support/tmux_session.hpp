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

// Whether tmux can be run.
bool haveTmux();

// How a session is started.
struct SessionOptions {
  int width = 80;
  int height = 24;
  // The terminal type; none leaves TERM unset.
  std::optional<std::string> term = "xterm-256color";
  std::string lang = "C.UTF-8";
  // The document, written to a file given as the argument, or piped in on
  // standard input when `piped` is set.
  std::string document;
  bool piped = false;
  // When not empty, a shell command whose output is piped to sivo in place
  // of the document (a slow source, for example).
  std::string feed;
  // When not empty, the argument given to sivo in place of the document's
  // path (a web address, for example).
  std::string argument;
  // When non-zero, sivo's address space is limited to this many KiB.
  long addressSpaceKiB = 0;
  // When non-zero, sivo's stack size limit (which is also the size of each
  // thread's stack) is this many KiB.
  long stackKiB = 0;
  // Whether the shell runs sivo as a job of its own under job control: when
  // sivo stops, the shell takes the terminal back, saves its modes ("during")
  // and brings sivo back to the foreground (fg) once resume() is called.
  bool jobControl = false;
};

// One tmux server with one session running sivo inside a small shell script
// that records the terminal modes before and after and then waits, so the
// screen can still be read after sivo has ended. The script first prints
// "before-marker", and after sivo "exit status N".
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
  // The terminal device of the session's pane.
  std::string paneTty() const;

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
  // Waits until some line reads `text` (trailing blanks ignored).
  bool waitForAnyLine(const std::string& text);
  // Waits until sivo has ended and the script has printed "exit status N";
  // returns N, or -1 when that did not come within the long time.
  int waitForExit();
  // The last screen read by a wait, for failure messages.
  std::string lastScreen() const;

  // The stty -g output the script saved: "before", "after" (and "during"
  // under job control).
  std::string modes(const std::string& which) const;
  // Whether the script has saved `which` modes (stty writes its line at
  // once, so a line end means the file is complete).
  bool modesSaved(const std::string& which) const;
  // Waits until the script has saved `which` modes; returns whether it did
  // within the long time.
  bool waitForModesSaved(const std::string& which = "after");

  // The process id of sivo (waits until it has started); 0 if it never did.
  int sivoPid();
  // Under job control: lets the shell bring the stopped sivo back (fg).
  void resume() const;

  static std::string trimRight(std::string s);

 private:
  std::string dir_;
  std::string server_;
  Lines last_;
};

// "│" + text padded to `inner` columns + "│" (text of one-cell characters).
std::string boxed(const std::string& text, size_t inner);

// Whether `l` is the shell's screen after sivo: its first line
// ("before-marker"), then `after`, line by line (trailing blanks ignored).
bool shellShows(const Lines& l, const std::vector<std::string>& after);

// `s` repeated `n` times.
std::string repeat(const std::string& s, int n);

// "line 0\n" ... "line n-1\n".
std::string numberedLines(int n);

// Tests that need tmux; skipped when it is not installed.
class Tmux : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace testing_support
