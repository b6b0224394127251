/*
 * Opens a terminal, switches it between its saved modes and raw mode, works out its size and
 * character set, and turns signals into records that an ordinary thread can pick up. A RawMode
 * holds the modes its caller passed in, and restore() and reapply() move the terminal between
 * those and the raw variant derived from them. For signals, watch() installs a handler that
 * numbers arrivals in file-level atomics and wakes a pipe; take() and restore() empty those
 * atomics.
 */
#include "terminal/tty.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/format_message.hpp"
#include "base/locale.hpp"

namespace terminal {

namespace {

// The handler finds a signal's slot by its place in SignalWatch::kSignals.
constexpr int kSlots = static_cast<int>(std::size(SignalWatch::kSignals));

// What the signal handler reaches, the only globals: the write end of the
// watch's pipe, a counter of arrivals and, for each signal, the number of
// its last arrival (0 for none). Lock-free atomics are safe in a handler.
std::atomic<int> g_signalPipe{-1};
std::atomic<uint32_t> g_arrivals{0};
std::atomic<uint32_t> g_lastArrival[kSlots];
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

int slotOf(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (SignalWatch::kSignals[i] == sig) return i;
  }
  return -1;
}

void onSignal(int sig) {
  // The interrupted code may be between a failed call and its look at errno, which the wake below
  // could overwrite.
  int saved = errno;
  int slot = slotOf(sig);
  // fetch_add returns the count before the addition, so the first arrival is 1 and 0 stays free
  // for none. One counter serves all the signals, which makes their numbers comparable: SIGTSTP,
  // SIGCONT, SIGTSTP leave cont at 2 and stop at 3, so stopLast() holds. The number is stored
  // before the wake, so a thread woken by the byte finds it.
  if (slot >= 0) g_lastArrival[slot].store(g_arrivals.fetch_add(1) + 1);
  int fd = g_signalPipe.load();
  if (fd >= 0) base::wakePipe(fd);
  errno = saved;
}

// Takes the arrivals recorded by the handler.
SignalWatch::Arrived takeArrivals() {
  SignalWatch::Arrived got;
  uint32_t firstEnd = 0;
  for (int i = 0; i < kSlots; ++i) {
    // Reading and clearing in one step keeps a signal that lands in between from being lost.
    uint32_t n = g_lastArrival[i].exchange(0);
    if (n == 0) continue;
    switch (SignalWatch::kSignals[i]) {
      case SIGWINCH: got.resized = true; break;
      case SIGCONT: got.cont = n; break;
      case SIGTSTP: got.stop = n; break;
      default:
        // The lowest number wins, whatever the slot order: SIGTERM at 5 and SIGINT at 3 give
        // SIGINT.
        if (firstEnd == 0 || n < firstEnd) {
          firstEnd = n;
          got.end = SignalWatch::kSignals[i];
        }
        break;
    }
  }
  return got;
}

// A positive number from the environment variable `name`, or 0.
int positiveEnv(const base::EnvLookup& env, std::string_view name) {
  auto v = env(name);
  if (!v || v->empty()) return 0;
  char* end = nullptr;
  long n = std::strtol(v->c_str(), &end, 10);
  // Trailing text refuses the whole value ("80x" gives 0), and the upper bound keeps the cast
  // within int, also when strtol saturates on overflow.
  if (*end != '\0' || n <= 0 || n > 100000) return 0;
  return static_cast<int>(n);
}

}  // namespace

base::Result<base::UniqueFd> openDevice(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return base::wrapError("open %s: %s", {path, base::errnoText(errno)});
  return base::UniqueFd(fd);
}

base::Result<termios> readModes(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    return base::wrapError("failed to get state: %w", {base::Error{base::errnoText(errno)}});
  }
  return t;
}

termios rawModes(const termios& saved) {
  // Starting from the saved modes carries over the settings not touched below, such as the line
  // speed.
  termios t = saved;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

base::Result<void> setModes(int fd, const termios& modes, PendingInput pending) {
  // TCSAFLUSH also waits until written output has been sent; TCSANOW waits for nothing.
  const int when = pending == PendingInput::discard ? TCSAFLUSH : TCSANOW;
  while (tcsetattr(fd, when, &modes) != 0) {
    if (errno != EINTR) return base::systemError(errno);
  }
  return {};
}

base::Result<RawMode> RawMode::enter(int fd, const termios& saved) {
  if (auto r = setModes(fd, rawModes(saved)); !r) return r.error();
  // Recorded only once the switch succeeded: a failed switch restores nothing.
  RawMode mode;
  mode.fd_ = fd;
  mode.active_ = true;
  mode.saved_ = saved;
  return mode;
}

// The source gives up its claim, or its destructor would put the saved modes back while the new
// guard still counts on raw mode.
RawMode::RawMode(RawMode&& other) noexcept : fd_(other.fd_), active_(other.active_), saved_(other.saved_) {
  other.fd_ = -1;
  other.active_ = false;
}

RawMode& RawMode::operator=(RawMode&& other) noexcept {
  if (this != &other) {
    // Has to come before the fields are overwritten, since they are the only record of the
    // terminal this guard held.
    restore();
    fd_ = other.fd_;
    active_ = other.active_;
    saved_ = other.saved_;
    other.fd_ = -1;
    other.active_ = false;
  }
  return *this;
}

// Leaves fd_ and saved_ in place, so that reapply() can follow.
void RawMode::restore() {
  if (!active_) return;
  (void)setModes(fd_, saved_);
  active_ = false;
}

base::Result<void> RawMode::reapply() {
  // Tests fd_ and not active_, which is also false after restore() or disown(), when raw mode must
  // be set again.
  if (fd_ < 0) return {};
  if (auto r = setModes(fd_, rawModes(saved_), PendingInput::keep); !r) return r;
  active_ = true;
  return {};
}

bool inForeground(int fd) {
  pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

Point initialSize(const base::EnvLookup& env, int columns, int lines) {
  int w = positiveEnv(env, "COLUMNS");
  int h = positiveEnv(env, "LINES");
  return {w > 0 ? w : columns, h > 0 ? h : lines};
}

Point windowSize(int fd, const base::EnvLookup& env) {
  winsize ws{};
  int w = 0;
  int h = 0;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    w = ws.ws_col;
    h = ws.ws_row;
  }
  // Each dimension falls back by itself: a query giving 0 by 50 with COLUMNS=120 yields 120 by 50.
  if (w == 0) w = positiveEnv(env, "COLUMNS");
  if (h == 0) h = positiveEnv(env, "LINES");
  return {w > 0 ? w : 80, h > 0 ? h : 25};
}

base::Result<bool> localeIsUtf8(const base::EnvLookup& env) {
  const std::string locale = base::ctypeLocale(env);
  if (locale == "C" || locale == "POSIX") return false;
  const std::optional<std::string_view> named = base::splitLocale(locale).charset;
  // A locale without a charset, such as "en_US" or the empty string when no variable is set,
  // counts as UTF-8.
  if (!named) return true;
  const std::string charset = base::asciiLower(*named);
  if (charset == "utf-8" || charset == "utf8") return true;
  if (charset == "us-ascii" || charset == "ascii" || charset == "iso646") return false;
  return base::Error{"character set not supported"};
}

base::Result<std::unique_ptr<SignalWatch>> SignalWatch::watch() {
  auto opened = base::openWakePipe();
  if (!opened) return opened.error();
  std::unique_ptr<SignalWatch> w(new SignalWatch());
  w->pipe_ = std::move(opened).value();
  for (std::atomic<uint32_t>& a : g_lastArrival) a.store(0);
  // The pipe is published and old records are cleared before the first handler goes in, so an
  // early signal is neither wiped nor left without a wake.
  g_signalPipe.store(w->pipe_.write.get());
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : SignalWatch::kSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) {
      // restore() makes system calls that may change errno, so the cause is kept first.
      int err = errno;
      w->restore();
      return base::systemError(err);
    }
    // A program started with a stop or end signal ignored, or handled by
    // someone else, keeps it that way.
    bool always = sig == SIGWINCH || sig == SIGCONT;
    // sa_handler is meaningful only without SA_SIGINFO, so the flag is tested first.
    if (!always && ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)) continue;
    if (sigaction(sig, &sa, nullptr) != 0) {
      int err = errno;
      w->restore();
      return base::systemError(err);
    }
    // Listed only once the handler is in, so restore() resets just the signals changed here.
    w->caught_[w->caughtCount_++] = Caught{sig, old};
  }
  return w;
}

SignalWatch::~SignalWatch() { (void)restore(); }

void SignalWatch::wake() { base::wakePipe(pipe_.write.get()); }

SignalWatch::Arrived SignalWatch::take() {
  // The pipe first: a signal after this leaves a byte for the next wait.
  base::drainPipe(pipe_.read.get());
  return takeArrivals();
}

void raiseWithDefaultAction(int sig) {
  struct sigaction dfl {};
  struct sigaction before {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &before);
  sigset_t set;
  sigset_t oldMask;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // While blocked, the signal would stay pending and raise would return without its effect.
  pthread_sigmask(SIG_UNBLOCK, &set, &oldMask);
  raise(sig);  // an unblocked signal to this thread takes effect before raise returns
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(sig, &before, nullptr);
}

SignalWatch::Arrived SignalWatch::restore() {
  if (restored_) return {};
  restored_ = true;
  for (int i = caughtCount_ - 1; i >= 0; --i) sigaction(caught_[i].sig, &caught_[i].old, nullptr);
  // Withdrawn only after the old dispositions are back, so signals caught until then still wake
  // the pipe.
  g_signalPipe.store(-1);
  // What came before the old dispositions were back is still recorded.
  return takeArrivals();
}

}  // namespace terminal
