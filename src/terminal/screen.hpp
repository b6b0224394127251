#pragma once
// The terminal screen: takes over the controlling terminal, delivers key,
// resize and error events, sends frames of a CellGrid, and gives the
// terminal back exactly as it found it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/environment.hpp"
#include "base/error.hpp"
#include "base/thread.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/events.hpp"

namespace terminal {

// What the explorer draws into and takes events from. Screen is the real
// terminal; tests of the explorer can put a fake of their own in its place.
// All members may be called from any thread.
class Surface {
 public:
  virtual ~Surface() = default;

  // The current size in cells (width, height).
  virtual Point size() const = 0;

  // Whether ambiguous-width characters take two cells (the East Asian setting
  // decided at start).
  virtual bool eastAsian() const = 0;

  // Draws one frame: runs `paint` on the grid (the grid has the current size and still holds the previous frame's content and
  // cursor), then has the changed cells sent in one write, without waiting
  // for it: frames drawn while an earlier one is still being written are
  // sent as one, the newest state, when the terminal takes more. Fails with
  // the error of an earlier write that failed (the terminal can no longer be
  // written; an error event says so too). After end() it does nothing and
  // succeeds. `paint` must not call back into the Surface (the draw lock is
  // not reentrant).
  virtual base::Result<void> draw(const std::function<void(CellGrid&)>& paint) = 0;

  // Blocks until an event is available and returns it; returns nothing at
  // once after end() (and makes a waiting call return nothing).
  virtual std::optional<TermEvent> waitEvent() = 0;

  // Gives the terminal back. Idempotent: only the first call has an effect.
  virtual void end() = 0;
};

// Starts a thread running the function given (base::startThread).
using ThreadStarter = std::function<base::Result<std::thread>(std::function<void()>)>;

// How to start a Screen; the defaults are the real process environment and
// the controlling terminal.
struct ScreenOptions {
  // Environment lookup for TERM, COLUMNS, LINES, the locale, PATH and the
  // East Asian variable.
  base::EnvLookup env = base::processEnvironment();
  // The controlling terminal's device path.
  std::string devicePath = "/dev/tty";
  // How the screen's threads are started (tests put one here that fails).
  ThreadStarter startThread = base::startThread;
};

// The real terminal. Not copyable or movable: it owns the device, threads
// that refer to it, and the saved terminal modes.
class Screen final : public Surface {
 public:
  // Starts the screen: finds the terminal description (built-in set, then
  // "infocmp"), opens the device, saves its modes, checks the character set,
  // catches the window-size, job-control and end signals, starts its
  // threads, sets raw mode and has the start sequence (smcup, smkx, civis,
  // enacs, clear) written. Fails with the message of the first failing step
  // ("terminal not cursor addressable", "character set not supported", the
  // open error of "/dev/tty", "not a terminal", "device is not a terminal",
  // "failed to get state: ...", "cannot start a thread: ..." or the
  // raw-mode error); a failed start leaves the terminal untouched and
  // nothing running.
  //
  // While the screen is up, SIGTSTP gives the terminal back as end() does
  // and stops the process; SIGCONT (after any stop) takes it again and sends
  // the whole screen, as after a resize; continued in the background, the
  // process stops again (as SIGTTOU stops it) until it is brought to the
  // foreground. SIGTERM, SIGHUP, SIGINT and SIGQUIT give the terminal back
  // and end the process with that signal. A stop or end signal the program
  // was started with ignored stays ignored.
  static base::Result<std::unique_ptr<Screen>> start(const ScreenOptions& options = {});

  // Calls end().
  ~Screen() override;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Point size() const override;
  bool eastAsian() const override;
  base::Result<void> draw(const std::function<void(CellGrid&)>& paint) override;
  std::optional<TermEvent> waitEvent() override;

  // Stops reading and decoding input, lets the frames drawn so far go out,
  // sends cnorm, the colour reset, sgr0, clear, rmcup, rmkx and the mouse
  // and paste resets, restores the saved terminal modes byte for byte, puts
  // the signal dispositions back and closes the device. A stop or end signal
  // that came meanwhile then takes effect. Idempotent.
  void end() override;

  // Single-step forms of draw() for callers that prefer them; each takes the
  // screen lock itself. draw() paints a copy of the grid without that lock,
  // so these are not to be used by another thread while one draws.
  void setCell(int x, int y, std::string_view cluster, const Style& style);
  void clear();
  void setCursor(int x, int y);
  void hideCursor();
  base::Result<void> show();

 private:
  struct State;
  explicit Screen(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace terminal
