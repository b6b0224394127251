/*
 * Opens a terminal device, moves it between its saved modes and raw mode, and works out its size
 * and whether its locale means UTF-8. The modes from readModes go to RawMode::enter, which keeps a
 * copy to write back later, so they must be read before the switch. Resize signals reach normal
 * code through a pipe: the handler finds its write end in g_resizePipe, and ResizeSignal owns both
 * ends.
 */
#include "terminal/tty.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/ascii.hpp"
#include "base/format_message.hpp"
#include "base/locale.hpp"
#include "base/text_buffer.hpp"

namespace terminal {

namespace {

// The write end of the window-size-change pipe: the one global, so that the
// signal handler can reach it.
volatile sig_atomic_t g_resizePipe = -1;

// Can interrupt code between a failed call and its check of errno, so errno is put back before
// returning.
void onResizeSignal(int) {
  int saved = errno;
  int fd = g_resizePipe;
  if (fd >= 0) {
    char b = 1;
    ssize_t r = write(fd, &b, 1);  // a full pipe already says "resized"
    (void)r;
  }
  errno = saved;
}

// A positive number from the environment variable `name`, or 0.
int positiveEnv(const base::EnvLookup& env, std::string_view name) {
  auto v = env(name);
  if (!v || v->empty()) return 0;
  char* end = nullptr;
  long n = std::strtol(v->c_str(), &end, 10);
  // The whole value must be a number: "80" gives 80, but "80x" stops at the x and gives 0. A value
  // too big for long is clamped by strtol and fails the upper bound.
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

base::Result<RawMode> RawMode::enter(int fd, const termios& saved) {
  termios raw = rawModes(saved);
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) return base::Error{base::errnoText(errno)};
  // Recorded only once the switch succeeded: a failed switch restores nothing.
  RawMode mode;
  mode.fd_ = fd;
  mode.saved_ = saved;
  return mode;
}

RawMode::RawMode(RawMode&& other) noexcept : fd_(other.fd_), saved_(other.saved_) { other.fd_ = -1; }

RawMode& RawMode::operator=(RawMode&& other) noexcept {
  if (this != &other) {
    // Gives back the terminal held so far; overwriting saved_ first would lose its modes.
    restore();
    fd_ = other.fd_;
    saved_ = other.saved_;
    other.fd_ = -1;
  }
  return *this;
}

void RawMode::restore() {
  if (fd_ < 0) return;
  // Only an interrupted call is repeated. After any other failure the guard still lets go, so the
  // destructor does not try again.
  while (tcsetattr(fd_, TCSAFLUSH, &saved_) != 0 && errno == EINTR) {
  }
  fd_ = -1;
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
  // Each side falls back alone: a reported 0x40 with COLUMNS=120 gives 120x40.
  if (w == 0) w = positiveEnv(env, "COLUMNS");
  if (h == 0) h = positiveEnv(env, "LINES");
  return {w > 0 ? w : 80, h > 0 ? h : 25};
}

base::Result<bool> localeIsUtf8(const base::EnvLookup& env) {
  const std::string locale = base::ctypeLocale(env);
  if (locale == "C" || locale == "POSIX") return false;
  const std::optional<std::string_view> named = base::splitLocale(locale).charset;
  // A locale that names no set, such as "sr_RS@latin", counts as UTF-8.
  if (!named) return true;
  const std::string charset = base::asciiLower(*named);
  if (charset == "utf-8" || charset == "utf8") return true;
  if (charset == "us-ascii" || charset == "ascii" || charset == "iso646") return false;
  return base::Error{"character set not supported"};
}

base::Result<std::unique_ptr<ResizeSignal>> ResizeSignal::watch() {
  int fds[2];
  // Non-blocking matters at both ends: the handler must not hang on a full pipe, and drain relies
  // on read failing once the pipe is empty.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return base::Error{base::errnoText(errno)};
  std::unique_ptr<ResizeSignal> w(new ResizeSignal());
  w->read_ = base::UniqueFd(fds[0]);
  w->write_ = base::UniqueFd(fds[1]);
  // Set before the handler is installed, so that the first signal already finds the pipe.
  g_resizePipe = fds[1];
  struct sigaction sa {};
  sa.sa_handler = onResizeSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (sigaction(SIGWINCH, &sa, &w->old_) != 0) {
    int err = errno;
    g_resizePipe = -1;
    return base::Error{base::errnoText(err)};
  }
  return w;
}

ResizeSignal::~ResizeSignal() {
  // Runs before the members close the pipe, so the handler is gone while its descriptor is still
  // valid.
  sigaction(SIGWINCH, &old_, nullptr);
  g_resizePipe = -1;
}

bool ResizeSignal::drain() {
  char buf[64];
  bool any = false;
  while (read(read_.get(), buf, sizeof buf) > 0) any = true;
  return any;
}

}  // namespace terminal
