/*
 * Runs the terminal with three threads around one shared State. The reader moves bytes from the
 * device into a bounded chunk queue, the watcher flags size changes, and the decoder thread turns
 * both into events that waitEvent() takes from a second bounded queue. Drawing happens on the
 * caller's thread under the screen lock. Where locks nest, the order is inMu, then screenMu, then
 * evMu. end() wakes and joins the threads before it writes the closing sequences and restores the
 * modes.
 */
#include "terminal/screen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/text_buffer.hpp"
#include "cells/cells.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/key_table.hpp"
#include "terminal/term_desc.hpp"
#include "terminal/tparm.hpp"
#include "terminal/tty.hpp"

namespace terminal {

namespace {

constexpr size_t kReadSize = 128;
// The limits create back pressure: when nobody takes events, the decoder thread blocks, the chunk
// queue fills, and the reader stops reading the device.
constexpr size_t kChunkQueue = 10;
constexpr size_t kEventQueue = 10;

// Writes `out`, pausing where its delay marks asked for it.
base::Result<void> writeOutput(int fd, const TermOutput& out) {
  // `from` is the first byte not yet written. With 10 bytes and a pause at offset 4, bytes 0 to 3
  // go out, the thread sleeps, and the rest follows. Two pauses at one offset just sleep twice.
  size_t from = 0;
  for (const TermOutput::Pause& p : out.pauses) {
    if (p.offset > from) {
      if (auto r = base::writeAll(fd, std::string_view(out.bytes).substr(from, p.offset - from)); !r) return r;
      from = p.offset;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(p.ms));
  }
  return base::writeAll(fd, std::string_view(out.bytes).substr(from));
}

// Goes through expandParams() even without parameters, so that the result lands in `out` along
// with its pauses. A missing capability adds nothing.
void appendCap(const TermDesc& desc, std::string_view cap, TermOutput& out) {
  std::string_view s = desc.get(cap);
  if (!s.empty()) expandParams(s, {}, out);
}

}  // namespace

// The threads hold a plain pointer to this object, so it must stay at one address and outlive
// them; end() joins them before it can be destroyed.
struct Screen::State {
  base::EnvLookup env;
  TermDesc desc;
  bool utf8 = true;
  bool eastAsian = false;
  std::unique_ptr<RenderTarget> target;
  KeyTable keys;

  base::UniqueFd firstFd;  // opened to save the modes
  base::UniqueFd fd;       // the device for the run
  RawMode raw;
  std::unique_ptr<ResizeSignal> resize;
  // end() writes one byte that nobody reads, so the pipe stays readable and wakes both the reader
  // and the watcher.
  base::UniqueFd stopRead;  // readable once the layer is ending
  base::UniqueFd stopWrite;

  // The screen lock: the grid, the cursor and the pending input.
  std::mutex screenMu;
  CellGrid grid;
  std::unique_ptr<KeyDecoder> decoder;
  TermOutput out;

  // Input from the reader and the resize watcher to the decoder.
  std::mutex inMu;
  // Shared by the reader waiting for room and the decoder thread waiting for work, hence
  // notify_all() at each change.
  std::condition_variable inCv;
  std::deque<std::string> chunks;
  bool resizePending = false;
  std::optional<std::string> readError;
  bool stopping = false;

  // The event queue.
  std::mutex evMu;
  std::condition_variable evCv;
  std::deque<TermEvent> events;
  // Guarded by evMu, while `stopping` is guarded by inMu. end() sets both, so each wait can test a
  // flag under its own lock.
  bool ended = false;

  std::mutex endMu;
  bool endDone = false;
  std::thread reader;
  std::thread decoderThread;
  std::thread watcher;

  void readLoop();
  void decodeLoop();
  void watchLoop();
  // Queues `e`, waiting while the queue is full; false once ending.
  bool pushEvent(TermEvent e);
  // Queues `e` unless the queue is full.
  void offerEvent(TermEvent e);
  void handleResize();
};

// Must be called without screenMu: the thread that should empty the queue may be inside draw()
// waiting for that lock.
bool Screen::State::pushEvent(TermEvent e) {
  std::unique_lock<std::mutex> lock(evMu);
  evCv.wait(lock, [&] { return ended || events.size() < kEventQueue; });
  if (ended) return false;
  events.push_back(std::move(e));
  evCv.notify_all();
  return true;
}

// Never waits for room, so handleResize() can call it while holding screenMu. A dropped resize
// event does not lose the size itself, which the grid already has.
void Screen::State::offerEvent(TermEvent e) {
  std::lock_guard<std::mutex> lock(evMu);
  if (ended || events.size() >= kEventQueue) return;
  events.push_back(std::move(e));
  evCv.notify_all();
}

void Screen::State::readLoop() {
  char buf[kReadSize];
  while (true) {
    pollfd fds[2] = {{fd.get(), POLLIN, 0}, {stopRead.get(), POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(inMu);
      readError = base::errnoText(errno);
      inCv.notify_all();
      return;
    }
    // The stop pipe is tested before the device, so input that arrives together with the stop is
    // left unread.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    std::unique_lock<std::mutex> lock(inMu);
    if (n <= 0) {
      readError = n == 0 ? std::string("end of file") : base::errnoText(errno);
      inCv.notify_all();
      return;
    }
    // The chunk has been read already and is held here until there is room; it is dropped only
    // when the screen is ending.
    inCv.wait(lock, [&] { return stopping || chunks.size() < kChunkQueue; });
    if (stopping) return;
    chunks.emplace_back(buf, static_cast<size_t>(n));
    inCv.notify_all();
  }
}

void Screen::State::watchLoop() {
  while (true) {
    pollfd fds[2] = {{resize->readFd(), POLLIN, 0}, {stopRead.get(), POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || fds[1].revents != 0) return;
    if (fds[0].revents != 0 && resize->drain()) {
      std::lock_guard<std::mutex> lock(inMu);
      resizePending = true;  // a queue of one: further signals join it
      inCv.notify_all();
    }
  }
}

void Screen::State::handleResize() {
  std::lock_guard<std::mutex> lock(screenMu);
  Point size = windowSize(fd.get(), env);
  // Signals that leave the size as it was cause neither an event nor a redraw.
  if (size.x == grid.width() && size.y == grid.height()) return;
  grid.resize(size.x, size.y);
  offerEvent(ResizeEvent{size.x, size.y});
  out.clear();
  grid.render(*target, out);
  (void)writeOutput(fd.get(), out);  // a failing terminal shows up as a read error
}

void Screen::State::decodeLoop() {
  using Clock = std::chrono::steady_clock;
  std::vector<TermEvent> decoded;
  Clock::time_point lastArrival{};
  while (true) {
    std::string chunk;
    bool gotChunk = false;
    bool doResize = false;
    std::optional<std::string> error;
    bool waitExpired = false;
    {
      std::unique_lock<std::mutex> lock(inMu);
      auto ready = [&] { return stopping || !chunks.empty() || resizePending || readError; };
      bool waiting;
      {
        // The decoder's state belongs to the screen lock, which is taken here inside inMu. Code
        // holding screenMu must therefore not lock inMu.
        std::lock_guard<std::mutex> screenLock(screenMu);
        waiting = decoder->pending();
      }
      if (waiting) {
        // The deadline is fixed from the last chunk, so other wakeups do not extend it: with a
        // lone ESC at 0 ms and a resize at 30 ms, the next pass waits only until 50 ms. The result
        // is false only if nothing is ready at the deadline, so a chunk already queued is decoded
        // before any timeout.
        waitExpired = !inCv.wait_until(lock, lastArrival + kEscapeWait, ready);
      } else {
        inCv.wait(lock, ready);
      }
      if (stopping) return;
      if (!chunks.empty()) {
        chunk = std::move(chunks.front());
        chunks.pop_front();
        gotChunk = true;
        inCv.notify_all();
      }
      doResize = resizePending;
      resizePending = false;
      error = std::move(readError);
      // Moving from an optional leaves it engaged, so without the reset the same error would be
      // seen again on the next pass.
      readError.reset();
    }
    decoded.clear();
    if (gotChunk) {
      lastArrival = Clock::now();
      std::lock_guard<std::mutex> screenLock(screenMu);
      decoder->feed(chunk, decoded, lastArrival);
    } else if (waitExpired) {
      std::lock_guard<std::mutex> screenLock(screenMu);
      decoder->timeout(decoded, Clock::now());
    }
    // Both locks are released by now, so a full event queue blocks this thread but not draw() or
    // the reader's queueing.
    for (TermEvent& e : decoded) {
      if (!pushEvent(std::move(e))) return;
    }
    if (doResize) handleResize();
    if (error) {
      offerEvent(ErrorEvent{*error});
      // Nothing more will be read; the decoder stays for the end.
      std::unique_lock<std::mutex> lock(inMu);
      // Resizes are still served after a read error. The flag is left set here, so the wait at the
      // top of the loop returns at once and handles it.
      inCv.wait(lock, [&] { return stopping || resizePending; });
      if (stopping) return;
    }
  }
}

Screen::Screen(std::unique_ptr<State> state) : state_(std::move(state)) {}

Screen::~Screen() { end(); }

base::Result<std::unique_ptr<Screen>> Screen::start(const ScreenOptions& options) {
  auto st = std::make_unique<State>();
  st->env = options.env;
  const base::EnvLookup& env = st->env;

  // An unset TERM is looked up as an empty name.
  auto desc = processTermDescSet().find(env("TERM").value_or(""), env);
  if (!desc) return desc.error();
  st->desc = std::move(desc).value();

  auto first = openDevice(options.devicePath);
  if (!first) return first.error();
  st->firstFd = std::move(first).value();
  if (!isatty(st->firstFd.get())) return base::Error{"not a terminal"};
  auto saved = readModes(st->firstFd.get());
  if (!saved) return saved.error();

  auto utf8 = localeIsUtf8(env);
  if (!utf8) return utf8.error();
  st->utf8 = utf8.value();
  st->eastAsian = cells::eastAsianSetting(env);
  // A first size from the environment and the description, replaced by windowSize() once the run
  // device is open.
  Point initial = initialSize(env, st->desc.columns, st->desc.lines);
  st->grid.resize(initial.x, initial.y);

  auto run = openDevice(options.devicePath);
  if (!run) return run.error();
  st->fd = std::move(run).value();
  if (!isatty(st->fd.get())) return base::Error{"device is not a terminal"};
  // Raw mode is entered on the second descriptor with the modes read through the first.
  auto raw = RawMode::enter(st->fd.get(), saved.value());
  if (!raw) return raw.error();
  st->raw = std::move(raw).value();

  int stopPipe[2];
  if (pipe2(stopPipe, O_CLOEXEC) != 0) return base::Error{base::errnoText(errno)};
  st->stopRead = base::UniqueFd(stopPipe[0]);
  st->stopWrite = base::UniqueFd(stopPipe[1]);

  auto watch = ResizeSignal::watch();
  if (!watch) return watch.error();
  st->resize = std::move(watch).value();
  // Measured after the watch has started, so a change that comes after this measurement is still
  // signalled.
  Point size = windowSize(st->fd.get(), env);
  st->grid.resize(size.x, size.y);

  st->target = std::make_unique<RenderTarget>(st->desc, st->utf8);
  st->keys = buildKeyTable(st->desc);
  // The decoder keeps a reference to st->keys. That holds because State is on the heap, and moving
  // the unique_ptr later does not move the object.
  st->decoder = std::make_unique<KeyDecoder>(st->keys, st->utf8, st->desc.hasMouse());

  // No step from here on returns an error, so the start sequences are not sent by a start that
  // then reports failure.
  TermOutput out;
  out.append(st->desc.mouseReset());
  out.append(st->desc.pasteOff());
  for (std::string_view cap : {"smcup", "smkx", "civis", "enacs", "clear"}) appendCap(st->desc, cap, out);
  (void)writeOutput(st->fd.get(), out);

  State* s = st.get();
  s->reader = std::thread([s] { s->readLoop(); });
  s->decoderThread = std::thread([s] { s->decodeLoop(); });
  s->watcher = std::thread([s] { s->watchLoop(); });
  return std::unique_ptr<Screen>(new Screen(std::move(st)));
}

// endMu is held throughout, so a second caller arriving meanwhile returns only after the terminal
// has been given back.
void Screen::end() {
  State& s = *state_;
  std::lock_guard<std::mutex> endLock(s.endMu);
  if (s.endDone) return;
  s.endDone = true;
  {
    // Releases callers blocked in waitEvent() and a decoder thread blocked in pushEvent(); without
    // this the join below could hang.
    std::lock_guard<std::mutex> lock(s.evMu);
    s.ended = true;
    s.evCv.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(s.inMu);
    s.stopping = true;
    s.inCv.notify_all();
  }
  char b = 1;
  // The condition variables cannot wake a thread that sits in poll(), so the pipe does it for the
  // reader and the watcher.
  ssize_t w = write(s.stopWrite.get(), &b, 1);
  (void)w;
  if (s.reader.joinable()) s.reader.join();
  if (s.decoderThread.joinable()) s.decoderThread.join();
  if (s.watcher.joinable()) s.watcher.join();
  {
    // Taken only after the joins, because the decoder thread needs this lock to finish. A draw()
    // in progress completes first, and a later one sees `ended`, so no frame follows the closing
    // sequences.
    std::lock_guard<std::mutex> lock(s.screenMu);
    TermOutput out;
    for (std::string_view cap : {"cnorm", "op", "sgr0", "clear", "rmcup", "rmkx"}) appendCap(s.desc, cap, out);
    out.append(s.desc.mouseReset());
    out.append(s.desc.pasteOff());
    (void)writeOutput(s.fd.get(), out);
  }
  // Comes after the last output and before the descriptors are closed.
  s.raw.restore();
  s.resize.reset();
  s.fd.reset();
  s.firstFd.reset();
}

Point Screen::size() const {
  std::lock_guard<std::mutex> lock(state_->screenMu);
  return {state_->grid.width(), state_->grid.height()};
}

bool Screen::eastAsian() const { return state_->eastAsian; }

base::Result<void> Screen::draw(const std::function<void(CellGrid&)>& paint) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.screenMu);
  if (!s.fd.valid()) return {};
  {
    // Checked while screenMu is held, so end() cannot write its closing sequences between this
    // test and the frame. evMu is released before `paint` runs, leaving the event queue usable
    // meanwhile.
    std::lock_guard<std::mutex> evLock(s.evMu);
    if (s.ended) return {};
  }
  paint(s.grid);
  s.out.clear();
  s.grid.render(*s.target, s.out);
  return writeOutput(s.fd.get(), s.out);
}

std::optional<TermEvent> Screen::waitEvent() {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.evMu);
  s.evCv.wait(lock, [&] { return s.ended || !s.events.empty(); });
  // Ending takes precedence over events still queued; they are not delivered.
  if (s.ended) return std::nullopt;
  TermEvent e = std::move(s.events.front());
  s.events.pop_front();
  // Wakes pushEvent(), which may be waiting for the slot just freed.
  s.evCv.notify_all();
  return e;
}

void Screen::setCell(int x, int y, std::string_view cluster, const Style& style) {
  std::lock_guard<std::mutex> lock(state_->screenMu);
  // The width is that of the first cluster in the text, measured with the East Asian setting
  // decided at start.
  int width = cluster.empty() ? 0 : cells::nextCluster(cluster, 0, state_->eastAsian).width;
  state_->grid.setCell(x, y, cluster, style, width);
}

void Screen::clear() {
  std::lock_guard<std::mutex> lock(state_->screenMu);
  state_->grid.clear();
}

void Screen::setCursor(int x, int y) {
  std::lock_guard<std::mutex> lock(state_->screenMu);
  state_->grid.setCursor(x, y);
}

void Screen::hideCursor() {
  std::lock_guard<std::mutex> lock(state_->screenMu);
  state_->grid.hideCursor();
}

base::Result<void> Screen::show() {
  // A painter that does nothing still renders, which sends the changes made through setCell(),
  // clear() and the cursor calls.
  return draw([](CellGrid&) {});
}

}  // namespace terminal
