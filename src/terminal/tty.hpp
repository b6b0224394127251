#pragma once
// The controlling terminal device: opening it, its modes, raw mode, the
// window size, window-size-change signals and the character set.

#include <signal.h>
#include <termios.h>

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

// Puts a terminal into raw mode and gives it back its saved modes exactly
// once: on restore() or on destruction. Movable, not copyable.
class RawMode {
 public:
  RawMode() = default;
  // Sets raw mode on `fd` (which must stay open while the guard is active).
  // Fails with the system's error; nothing is changed then.
  static base::Result<RawMode> enter(int fd, const termios& saved);
  ~RawMode() { restore(); }
  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&& other) noexcept;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Restores the saved modes; later calls do nothing.
  void restore();

 private:
  int fd_ = -1;
  termios saved_{};
};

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

// Watches for window-size-change signals (SIGWINCH). The signal handler only
// writes a byte to a pipe; readFd() becomes readable after a signal. Only one
// watcher may be active at a time. Not copyable or movable.
class ResizeSignal {
 public:
  // Installs the handler; fails with the system's error.
  static base::Result<std::unique_ptr<ResizeSignal>> watch();
  // Restores the previous handler and closes the pipe.
  ~ResizeSignal();
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

  // Readable after one or more signals.
  int readFd() const { return read_.get(); }
  // Takes every pending signal byte; returns whether there was any.
  bool drain();

 private:
  ResizeSignal() = default;
  base::UniqueFd read_;
  base::UniqueFd write_;
  struct sigaction old_ {};
};

}  // namespace terminal
