#pragma once
// The controlling terminal device: opening it, its modes, raw mode, the
// window size, the signals of window changes, job control and ending, and
// the character set.

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "base/environment.hpp"
#include "base/error.hpp"
#include "base/fd.hpp"
#include "terminal/cell_grid.hpp"

namespace terminal {

// Opens `path` for reading and writing (close-on-exec, no controlling-
// terminal change). Fails with "open PATH: reason" ("open /dev/tty: no such
// device or address" for a process without a controlling terminal).
base::Result<base::UniqueFd> openDevice(const std::string& path);

// The terminal's current modes. Fails with "failed to get state: reason".
base::Result<termios> readModes(int fd);

// `saved` changed to raw mode: IGNBRK, BRKINT, PARMRK, ISTRIP, INLCR, IGNCR,
// ICRNL and IXON off; OPOST off; ECHO, ECHONL, ICANON, ISIG and IEXTEN off;
// no parity, 8-bit characters; reads return after at least 1 byte with no
// inter-byte timer.
termios rawModes(const termios& saved);

// What happens to input the terminal holds when its modes are set.
enum class PendingInput { discard, keep };

// Sets `modes` on the terminal `fd` at once (pending input is discarded
// unless `pending` keeps it), retrying on EINTR. Fails with the system's
// error. Only what is safe in a signal handler is called.
base::Result<void> setModes(int fd, const termios& modes, PendingInput pending = PendingInput::discard);

// Puts a terminal into raw mode and gives it back its saved modes: on
// restore() or on destruction, once for each time raw mode was set.
// Movable, not copyable.
class RawMode {
 public:
  RawMode() = default;
  // Sets raw mode on `fd` (which must stay open while the guard is in use).
  // Fails with the system's error; nothing is changed then.
  static base::Result<RawMode> enter(int fd, const termios& saved);
  ~RawMode() { restore(); }
  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&& other) noexcept;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Restores the saved modes if raw mode is set; otherwise does nothing.
  void restore();
  // Sets raw mode again, also when it is set already (something else may
  // have changed the modes meanwhile). Keys typed before it stay to be read
  // (a continued job may be told twice that it runs again). Fails with the system's error; a
  // guard that never entered raw mode does nothing and succeeds.
  base::Result<void> reapply();
  // Forgets that raw mode is set without touching the terminal (it belongs
  // to another job now, whose modes must stay): nothing is restored until
  // reapply().
  void disown() { active_ = false; }

 private:
  int fd_ = -1;
  bool active_ = false;
  termios saved_{};
};

// Raises `sig` in the calling thread with its default action, whatever
// the disposition, which is then put back: the process ends (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT) or stops until it is continued (SIGTSTP,
// SIGTTOU; in a process group that no job-control shell can continue the
// system drops the stop and this returns at once).
void raiseWithDefaultAction(int sig);

// Whether this process's group may use the terminal `fd` without being
// stopped: it is the terminal's foreground group, or the terminal has no
// foreground group this process can see (it is not the controlling
// terminal).
bool inForeground(int fd);

// The window size of the terminal `fd`: the window-size query, with a width
// or height of 0 (or a failed query) replaced by COLUMNS or LINES when set to
// a non-zero number, and then by 80 columns and 25 lines. x is the width.
Point windowSize(int fd, const base::EnvLookup& env);

// The initial grid size before the real window size is known: COLUMNS and
// LINES when set to non-zero numbers, else `columns` and `lines` (the
// description's defaults).
Point initialSize(const base::EnvLookup& env, int columns, int lines);

// The terminal's character set from the locale (the first non-empty of
// LC_ALL, LC_CTYPE and LANG): true for UTF-8, false for US-ASCII. Fails with
// "character set not supported" for any other set.
base::Result<bool> localeIsUtf8(const base::EnvLookup& env);

// The signals a full-screen program acts on, caught while it is up: the
// window-size change (SIGWINCH), the stop request of job control (SIGTSTP),
// the continuation after any stop (SIGCONT), and the requests to end
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT). The handler only records the signal
// and writes a byte to a pipe; readFd() becomes readable after a signal and
// take() tells what came. Only one watch may be active at a time. Not
// copyable or movable: the handler refers to it.
class SignalWatch {
 public:
  // What arrived since the last take(). Arrivals are numbered in the order
  // they came, from 1; 0 means none.
  struct Arrived {
    bool resized = false;
    // The number of the last SIGTSTP and of the last SIGCONT.
    uint32_t stop = 0;
    uint32_t cont = 0;
    // The first request to end that came (its signal number), or 0.
    int end = 0;

    // Whether a stop came after the last continuation.
    bool stopLast() const { return stop > cont; }
  };

  // The signals caught, in the order of the handler's slots.
  static constexpr int kSignals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGTERM, SIGHUP, SIGINT, SIGQUIT};

  // Installs the handlers. SIGWINCH and SIGCONT are always caught; SIGTSTP
  // and the requests to end only when their disposition is the default, so
  // that a signal the program was started with ignored (as nohup does)
  // stays ignored. Fails with the system's error, with nothing installed.
  static base::Result<std::unique_ptr<SignalWatch>> watch();
  // Calls restore().
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable after a signal, or after wake().
  int readFd() const { return pipe_.read.get(); }
  // Makes readFd() readable without a signal (to wake a thread waiting on
  // it).
  void wake();
  // Takes what arrived since the last call and the bytes of the pipe.
  Arrived take();

  // Puts back the dispositions found by watch() and returns what arrived
  // and was not taken, so the caller can act on it (raise it again) now
  // that the old dispositions hold. Later calls return nothing.
  Arrived restore();

 private:
  SignalWatch() = default;
  base::WakePipe pipe_;
  bool restored_ = false;
  // The signals caught and their dispositions before.
  struct Caught {
    int sig;
    struct sigaction old;
  };
  Caught caught_[std::size(kSignals)] = {};
  int caughtCount_ = 0;
};

}  // namespace terminal
