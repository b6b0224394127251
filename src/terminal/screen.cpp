#include "terminal/screen.hpp"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/fd.hpp"
#include "cells/cells.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/key_table.hpp"
#include "terminal/term_desc.hpp"
#include "terminal/tparm.hpp"
#include "terminal/tty.hpp"

namespace terminal {

namespace {

constexpr size_t kReadSize = 128;
constexpr size_t kChunkQueue = 10;
constexpr size_t kEventQueue = 10;
// How long giving the terminal back for a signal waits for a frame still
// being written (a terminal that stopped reading never finishes it) before
// it restores the modes without the end sequence.
constexpr std::chrono::milliseconds kGiveBackWait{500};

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

// Appends `from` to `to`, its pauses included.
void appendOutput(TermOutput& to, const TermOutput& from) {
  size_t at = to.bytes.size();
  to.bytes.append(from.bytes);
  for (const TermOutput::Pause& p : from.pauses) to.pauses.push_back({at + p.offset, p.ms});
}

// Goes through expandParams() even without parameters, so that the result lands in `out` along
// with its pauses. A missing capability adds nothing.
void appendCap(const TermDesc& desc, std::string_view cap, TermOutput& out) {
  std::string_view s = desc.get(cap);
  if (!s.empty()) expandParams(s, {}, out);
}

// A lock whose taker may give up waiting after a while, built from a mutex
// and a condition variable (ThreadSanitizer does not follow the timed wait
// of std::timed_mutex).
class TerminalLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> l(m_);
    free_.wait(l, [&] { return !held_; });
    held_ = true;
  }
  bool try_lock_for(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> l(m_);
    if (!free_.wait_for(l, wait, [&] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> l(m_);
      held_ = false;
    }
    free_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable free_;
  bool held_ = false;
};

}  // namespace

// Threads: the reader, the decoder, the writer and the watcher. Locks, in
// the order they are taken: paintMu, endMu, ttyMu, inMu, screenMu, evMu
// (paintMu is never held with endMu, ttyMu or inMu). Frames and
// the sequences of job control are written by the writer alone, which holds
// no lock while it writes; start writes the start sequence before the first
// frame, and the end writes the end sequence once the writer has ended.
struct Screen::State {
  base::EnvLookup env;
  TermDesc desc;
  bool utf8 = true;
  bool eastAsian = false;
  std::unique_ptr<RenderTarget> target;
  KeyTable keys;
  TermOutput startSequence;
  TermOutput endSequence;

  base::UniqueFd firstFd;  // opened to save the modes
  base::UniqueFd fd;       // the device for the run
  termios saved{};         // the modes as found
  std::unique_ptr<SignalWatch> signals;
  base::WakePipe wake;  // wakes the reader: it is to stop, pause or resume

  // Who has the terminal: raw mode and the start sequence in effect or not.
  // Changed by start, by the watcher on job-control signals and by the end;
  // never on the way of a key.
  TerminalLock ttyMu;
  RawMode raw;
  bool started = false;  // start took the terminal
  bool owned = false;    // the terminal is ours now
  bool ending = false;   // the end has begun: nobody takes the terminal again

  // One draw at a time paints on the canvas, a copy of the grid, holding
  // no other lock: painting may take a while, and the writer, a resize and
  // size() take the screen lock meanwhile.
  std::mutex paintMu;
  CellGrid canvas;

  // The decoder thread's own, made before the threads start: it takes no
  // lock, so a key never waits behind a frame being rendered.
  std::unique_ptr<KeyDecoder> decoder;

  // The screen lock: the grid, the cursor and what the writer is to send.
  std::mutex screenMu;
  CellGrid grid;
  std::condition_variable writerCv;   // something for the writer to do
  std::condition_variable writtenCv;  // the writer finished a write
  TermOutput control;                 // start or end sequences, sent before any frame
  uint64_t controlQueued = 0;         // numbers the control bytes queued...
  uint64_t controlWritten = 0;        // ...and those written
  TermOutput frame;                   // a frame rendered for the writer
  bool frameReady = false;
  bool dirty = false;        // the grid changed since the last frame was rendered
  bool writing = false;      // the writer is writing
  bool outputPaused = true;  // frames wait: the terminal is not ours
  bool writerStop = false;   // the writer sends what is queued, then ends
  std::optional<base::Error> writeError;

  // Input from the reader and the watcher to the decoder.
  std::mutex inMu;
  std::condition_variable inCv;
  std::deque<std::string> chunks;
  bool resizePending = false;
  std::optional<std::string> readError;
  bool stopping = false;
  bool readPaused = true;  // the terminal is not ours: reading it would stop the process

  // The event queue.
  std::mutex evMu;
  std::condition_variable evCv;
  std::deque<TermEvent> events;
  bool ended = false;  // set by the end alone, as it begins

  std::mutex endMu;  // one end at a time; a later one finds `ended` set
  std::atomic<bool> watchStopping{false};
  std::thread reader;
  std::thread decoderThread;
  std::thread writer;
  std::thread watcher;

  // Stops and joins whatever threads run, gives the terminal back if it is
  // ours, puts the signal dispositions back and then acts on a stop or end
  // signal that came meanwhile. Idempotent; also undoes a start that failed
  // part of the way.
  ~State() { stop(); }
  void stop();

  base::Result<void> startThreads(const ThreadStarter& startThread);
  base::Result<void> takeFirst();

  void readLoop();
  void decodeLoop();
  void writeLoop();
  void watchLoop();
  // Queues `e`, waiting while the queue is full; false once ending.
  bool pushEvent(TermEvent e);
  // Queues `e` unless the queue is full.
  void offerEvent(TermEvent e);
  void handleResize();
  // Under the screen lock: follows the window size (a new size resizes the
  // grid and queues a resize event) and asks for a frame when the size
  // changed or `repaint` is set (every cell then).
  void refreshLocked(bool repaint);
  // Under the screen lock: the grid changed. Renders the frame now when the
  // writer is free, else leaves the changes in the grid for the writer to
  // render when it is.
  void requestFrameLocked();
  void setReadPaused(bool paused);
  // Job control: the terminal is given back for a stop or an end, and taken
  // again after a continuation.
  void actOn(SignalWatch::Arrived got);
  void giveBack();
  void takeBack();
  // Under the terminal lock, in the foreground: raw mode, the start sequence
  // and the whole screen.
  void takeBackLocked();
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

void Screen::State::setReadPaused(bool paused) {
  {
    std::lock_guard<std::mutex> lock(inMu);
    readPaused = paused;
  }
  base::wakePipe(wake.write.get());
}

void Screen::State::readLoop() {
  char buf[kReadSize];
  while (true) {
    bool paused;
    {
      std::lock_guard<std::mutex> lock(inMu);
      if (stopping) return;
      paused = readPaused;
    }
    // A descriptor of -1 is left out of the poll.
    pollfd fds[2] = {{paused ? -1 : fd.get(), POLLIN, 0}, {wake.read.get(), POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(inMu);
      readError = base::errnoText(errno);
      inCv.notify_all();
      return;
    }
    if (fds[1].revents != 0) {
      base::drainPipe(wake.read.get());
      continue;
    }
    if (fds[0].revents == 0) continue;
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    std::unique_lock<std::mutex> lock(inMu);
    if (n <= 0) {
      readError = n == 0 ? std::string("end of file") : base::errnoText(errno);
      inCv.notify_all();
      return;
    }
    inCv.wait(lock, [&] { return stopping || chunks.size() < kChunkQueue; });
    if (stopping) return;
    chunks.emplace_back(buf, static_cast<size_t>(n));
    inCv.notify_all();
  }
}

void Screen::State::requestFrameLocked() {
  if (!writing && !frameReady && !outputPaused) {
    frame.clear();
    grid.render(*target, frame);
    frameReady = true;
    dirty = false;
  } else {
    dirty = true;
  }
  writerCv.notify_one();
}

void Screen::State::writeLoop() {
  TermOutput sending;
  std::unique_lock<std::mutex> lock(screenMu);
  while (true) {
    writerCv.wait(
        lock, [&] { return writerStop || !control.bytes.empty() || (!outputPaused && (frameReady || dirty)); });
    const bool withFrame = !outputPaused && (frameReady || dirty);
    if (control.bytes.empty() && !withFrame) return;  // stopping, and nothing is left to send
    sending.clear();
    appendOutput(sending, control);
    control.clear();
    const uint64_t ticket = controlQueued;
    if (withFrame) {
      // A frame rendered by draw, then whatever changed since: frames drawn
      // while the last write was under way come out as one, the newest.
      if (frameReady) appendOutput(sending, frame);
      if (dirty) grid.render(*target, sending);
      frame.clear();
      frameReady = false;
      dirty = false;
    }
    // After a failed write nothing more is sent; the queue is still emptied
    // so that nobody waits for it.
    const bool discard = writeError.has_value();
    writing = true;
    lock.unlock();
    base::Result<void> written = discard ? base::Result<void>() : writeOutput(fd.get(), sending);
    lock.lock();
    writing = false;
    controlWritten = ticket;
    if (!written && !writeError) {
      writeError = written.error();
      offerEvent(ErrorEvent{written.error().message});
    }
    writtenCv.notify_all();
  }
}

void Screen::State::refreshLocked(bool repaint) {
  Point size = windowSize(fd.get(), env);
  if (size.x != grid.width() || size.y != grid.height()) {
    grid.resize(size.x, size.y);
    offerEvent(ResizeEvent{size.x, size.y});
  } else if (repaint) {
    grid.invalidate();
  } else {
    return;
  }
  requestFrameLocked();
}

void Screen::State::handleResize() {
  std::lock_guard<std::mutex> lock(screenMu);
  refreshLocked(false);
}

void Screen::State::watchLoop() {
  while (true) {
    pollfd p{signals->readFd(), POLLIN, 0};
    int r = poll(&p, 1, -1);
    if (r < 0 && errno != EINTR) return;
    if (watchStopping) return;
    actOn(signals->take());
  }
}

void Screen::State::actOn(SignalWatch::Arrived got) {
  while (true) {
    if (got.resized) {
      std::lock_guard<std::mutex> lock(inMu);
      resizePending = true;  // a queue of one: further signals join it
      inCv.notify_all();
    }
    if (got.end != 0) {
      giveBack();
      raiseWithDefaultAction(got.end);  // ends the process
      takeBack();
      return;
    }
    if (!got.stopLast()) {
      if (got.cont != 0) takeBack();
      return;
    }
    giveBack();
    raiseWithDefaultAction(SIGTSTP);
    // Continued (or the stop was dropped): unless another stop came since,
    // the terminal is taken again, with or without a SIGCONT to say so.
    got = signals->take();
    if (!got.stopLast() && got.end == 0) got.cont = got.stop + 1;
  }
}

void Screen::State::giveBack() {
  std::unique_lock<TerminalLock> tty(ttyMu, std::defer_lock);
  if (!tty.try_lock_for(kGiveBackWait)) {
    // The end holds the terminal, waiting for a write that does not finish:
    // the modes at least go back.
    (void)setModes(fd.get(), saved);
    return;
  }
  if (!owned) return;
  owned = false;
  setReadPaused(true);
  {
    std::unique_lock<std::mutex> lock(screenMu);
    outputPaused = true;
    // A frame not yet sent would come after the end sequence; the whole
    // screen is sent again when the terminal is taken back.
    frame.clear();
    frameReady = false;
    appendOutput(control, endSequence);
    const uint64_t ticket = ++controlQueued;
    writerCv.notify_one();
    writtenCv.wait_for(lock, kGiveBackWait, [&] { return controlWritten >= ticket; });
  }
  if (inForeground(fd.get())) {
    raw.restore();
  } else {
    raw.disown();
  }
}

void Screen::State::takeBack() {
  // At most twice: continued in the background (the shell's bg), the
  // process stops until it is brought to the foreground, as the system
  // stops one that touches a terminal it does not have; a shell's fg then
  // continues it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::lock_guard<TerminalLock> tty(ttyMu);
      if (!started || ending) return;
      if (inForeground(fd.get())) {
        takeBackLocked();
        return;
      }
      // The terminal belongs to another job now, whose modes stay.
      if (owned) {
        owned = false;
        raw.disown();
        setReadPaused(true);
        std::lock_guard<std::mutex> lock(screenMu);
        outputPaused = true;
      }
    }
    if (attempt == 0) raiseWithDefaultAction(SIGTTOU);
  }
  // Still in the background (in a group no shell can bring back the system
  // drops the stop): a later SIGCONT tries again.
}

void Screen::State::takeBackLocked() {
  // Also when the terminal was never given back (after a SIGSTOP): whoever
  // had it meanwhile may have changed its modes and what it shows. A
  // terminal that refuses raw mode has gone (a hang-up also sends SIGCONT):
  // the reader reads on, to meet the error and report it.
  if (!raw.reapply()) {
    setReadPaused(false);
    return;
  }
  owned = true;
  {
    std::lock_guard<std::mutex> lock(screenMu);
    appendOutput(control, startSequence);
    outputPaused = false;
    refreshLocked(true);
  }
  setReadPaused(false);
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
      if (decoder->pending()) {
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
      readError.reset();
    }
    decoded.clear();
    if (gotChunk) {
      lastArrival = Clock::now();
      decoder->feed(chunk, decoded, lastArrival);
    } else if (waitExpired) {
      decoder->timeout(decoded, Clock::now());
    }
    for (TermEvent& e : decoded) {
      if (!pushEvent(std::move(e))) return;
    }
    if (doResize) handleResize();
    if (error) {
      offerEvent(ErrorEvent{*error});
      // Nothing more will be read; the decoder stays for the end.
      std::unique_lock<std::mutex> lock(inMu);
      inCv.wait(lock, [&] { return stopping || resizePending; });
      if (stopping) return;
    }
  }
}

base::Result<void> Screen::State::startThreads(const ThreadStarter& startThread) {
  // The reader comes last and waits until the terminal is taken; none of
  // them touches the terminal before that.
  struct Start {
    std::thread* thread;
    void (State::*loop)();
  };
  const Start starts[] = {{&decoderThread, &State::decodeLoop},
                          {&writer, &State::writeLoop},
                          {&watcher, &State::watchLoop},
                          {&reader, &State::readLoop}};
  for (const Start& s : starts) {
    base::Result<std::thread> t = startThread([this, loop = s.loop] { (this->*loop)(); });
    if (!t) return t.error();
    *s.thread = std::move(t).value();
  }
  return {};
}

base::Result<void> Screen::State::takeFirst() {
  std::lock_guard<TerminalLock> tty(ttyMu);
  auto entered = RawMode::enter(fd.get(), saved);
  if (!entered) return entered.error();
  raw = std::move(entered).value();
  started = true;
  owned = true;
  // Written here, before any frame can be drawn, so that the first frame
  // finds the writer free and goes out as drawn.
  (void)writeOutput(fd.get(), startSequence);
  {
    std::lock_guard<std::mutex> lock(screenMu);
    outputPaused = false;
  }
  setReadPaused(false);
  return {};
}

void Screen::State::stop() {
  std::lock_guard<std::mutex> endLock(endMu);
  {
    std::lock_guard<std::mutex> lock(evMu);
    if (ended) return;
    ended = true;
    evCv.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(inMu);
    stopping = true;
    inCv.notify_all();
  }
  if (wake.write.valid()) setReadPaused(true);
  if (reader.joinable()) reader.join();
  if (decoderThread.joinable()) decoderThread.join();
  {
    // The watcher may still give the terminal back for a signal meanwhile
    // (it waits for this lock only so long).
    std::lock_guard<TerminalLock> tty(ttyMu);
    ending = true;
    {
      std::lock_guard<std::mutex> lock(screenMu);
      writerStop = true;
      writerCv.notify_all();
    }
    // The frame under way, and those drawn before the end, go out first.
    if (writer.joinable()) writer.join();
    if (owned && inForeground(fd.get())) {
      (void)writeOutput(fd.get(), endSequence);
      raw.restore();
    }
    raw.disown();
    owned = false;
  }
  watchStopping = true;
  if (signals) signals->wake();
  if (watcher.joinable()) watcher.join();
  SignalWatch::Arrived left = signals ? signals->restore() : SignalWatch::Arrived{};
  signals.reset();
  fd.reset();
  firstFd.reset();
  // A stop or an end asked for while the terminal was being given back
  // takes effect now that it is and the old dispositions are in place.
  if (left.end != 0) raiseWithDefaultAction(left.end);
  if (left.stopLast()) raiseWithDefaultAction(SIGTSTP);
}

Screen::Screen(std::unique_ptr<State> state) : state_(std::move(state)) {}

Screen::~Screen() { end(); }

base::Result<std::unique_ptr<Screen>> Screen::start(const ScreenOptions& options) {
  auto st = std::make_unique<State>();
  st->env = options.env;
  const base::EnvLookup& env = st->env;

  auto desc = processTermDescSet().find(env("TERM").value_or(""), env);
  if (!desc) return desc.error();
  st->desc = std::move(desc).value();

  auto first = openDevice(options.devicePath);
  if (!first) return first.error();
  st->firstFd = std::move(first).value();
  if (!isatty(st->firstFd.get())) return base::Error{"not a terminal"};
  auto saved = readModes(st->firstFd.get());
  if (!saved) return saved.error();
  st->saved = saved.value();

  auto utf8 = localeIsUtf8(env);
  if (!utf8) return utf8.error();
  st->utf8 = utf8.value();
  st->eastAsian = cells::eastAsianSetting(env);
  Point initial = initialSize(env, st->desc.columns, st->desc.lines);
  st->grid.resize(initial.x, initial.y);

  auto run = openDevice(options.devicePath);
  if (!run) return run.error();
  st->fd = std::move(run).value();
  if (!isatty(st->fd.get())) return base::Error{"device is not a terminal"};

  auto wake = base::openWakePipe();
  if (!wake) return wake.error();
  st->wake = std::move(wake).value();

  // Caught before the terminal changes, so that no stop or end signal can
  // leave it changed.
  auto watch = SignalWatch::watch();
  if (!watch) return watch.error();
  st->signals = std::move(watch).value();
  Point size = windowSize(st->fd.get(), env);
  st->grid.resize(size.x, size.y);

  st->target = std::make_unique<RenderTarget>(st->desc, st->utf8);
  st->keys = buildKeyTable(st->desc);
  st->decoder = std::make_unique<KeyDecoder>(st->keys, st->utf8, st->desc.hasMouse());
  st->startSequence.append(st->desc.mouseReset());
  st->startSequence.append(st->desc.pasteOff());
  for (std::string_view cap : {"smcup", "smkx", "civis", "enacs", "clear"}) {
    appendCap(st->desc, cap, st->startSequence);
  }
  for (std::string_view cap : {"cnorm", "op", "sgr0", "clear", "rmcup", "rmkx"}) {
    appendCap(st->desc, cap, st->endSequence);
  }
  st->endSequence.append(st->desc.mouseReset());
  st->endSequence.append(st->desc.pasteOff());

  // A failure from here on is undone by the state's stop (threads joined,
  // the terminal given back, the signals as they were).
  if (auto r = st->startThreads(options.startThread); !r) return r.error();
  if (auto r = st->takeFirst(); !r) return r.error();
  return std::unique_ptr<Screen>(new Screen(std::move(st)));
}

void Screen::end() { state_->stop(); }

Point Screen::size() const {
  std::lock_guard<std::mutex> lock(state_->screenMu);
  return {state_->grid.width(), state_->grid.height()};
}

bool Screen::eastAsian() const { return state_->eastAsian; }

base::Result<void> Screen::draw(const std::function<void(CellGrid&)>& paint) {
  State& s = *state_;
  std::lock_guard<std::mutex> paintLock(s.paintMu);
  // Under the screen lock: whether to go on (nothing after the end or a
  // failed write).
  auto usable = [&]() -> std::optional<base::Result<void>> {
    {
      std::lock_guard<std::mutex> evLock(s.evMu);
      if (s.ended) return base::Result<void>();
    }
    if (s.writeError) return base::Result<void>(*s.writeError);
    return std::nullopt;
  };
  {
    std::lock_guard<std::mutex> lock(s.screenMu);
    if (auto stop = usable()) return *stop;
    s.canvas = s.grid;
  }
  paint(s.canvas);
  std::lock_guard<std::mutex> lock(s.screenMu);
  if (auto stop = usable()) return *stop;
  // A resize while painting: what was painted is kept as far as it fits,
  // and the whole screen is sent again (the resize event asks for a new
  // paint as well).
  if (s.canvas.width() != s.grid.width() || s.canvas.height() != s.grid.height()) {
    s.canvas.resize(s.grid.width(), s.grid.height());
  }
  s.grid.adopt(s.canvas);
  s.requestFrameLocked();
  return {};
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
