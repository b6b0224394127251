// The explorer as a whole: ExplorerScreen with its SelectorInput and
// ResultPane, driven by a sequence of keys, pastes, resizes and replacements
// of the pane's text, and drawn onto one CellGrid frame after frame as the
// event loop draws (a resize clears the grid first). After every frame:
//   - the grid and its cursor equal a full redraw of the same state into a
//     fresh grid of that size;
//   - the field's text is valid UTF-8, its insertion point and scroll start
//     lie on character boundaries inside it (the scroll start not after the
//     insertion point once drawn), and the cursor stands in the field's row;
//   - the pane's first shown row lies between 0 and the last page's first
//     row, and is that row while the pane follows the end.
// Each frame is also rendered into terminal bytes.
//
// Input: byte 0 holds the settings (bit 0 East Asian width, bits 1-2 how many
// bytes of broken text the pane keeps, bit 3 whether each change of the field
// replaces the pane's text as the live query does, bit 4 whether the pane's
// first row is checked after every frame or only by its own step, bit 5 the
// character set the frames are rendered for); bytes 1 and 2 the first size;
// then steps, each an opcode byte and its operands (see runStep).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "cells/wrap.hpp"
#include "explorer/explorer_screen.hpp"
#include "main/run_explorer.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/events.hpp"
#include "terminal/term_desc.hpp"
#include "terminal/tparm.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The longest text a replacement makes: more than two of the pane's pieces.
constexpr size_t kLongestText = 200 * 1024;

// Characters that keys and pastes type: ASCII, the frame's own box-drawing
// characters, combining marks and joiners, wide, ambiguous and zero-width
// characters, C1 controls, emoji with modifiers and regional indicators,
// Hangul jamo and an Indic conjunct.
constexpr char32_t kChars[] = {
    U'a',      U'b',      U'z',          U'0',          U' ',          U'.',          U'#',          U'[',
    U'*',      U'>',      U'~',          U'\\',         U'\u00e9',     U'\u0301',     U'\u0308',     U'\u200d',
    U'\u200b', U'\u4e2d', U'\u6f22',     U'\uff21',     U'\u00a0',     U'\u0085',     U'\u009b',     U'\u00ad',
    U'\u2500', U'\u2502', U'\u253c',     U'\U0001F600', U'\U0001F1FA', U'\U0001F1F8', U'\U0001F3FB', U'\ufe0f',
    U'\u0b95', U'\u0bcd', U'\u0bb7',     U'\u1100',     U'\u1161',     U'\u11a8',     U'\u00b7',     U'\u03c0',
    U'\u2028', U'\ufeff', U'\U0010FFFD', U'\u3000',     U'\u0600',     U'\u1f1e',     U'\u231a',
};

// The keys a step can press (the character key more often than the rest).
constexpr terminal::KeyCode kKeys[] = {
    terminal::kKeyCharacter,
    terminal::kKeyCharacter,
    terminal::kKeyCharacter,
    terminal::kKeyCharacter,
    terminal::kKeyUp,
    terminal::kKeyDown,
    terminal::kKeyLeft,
    terminal::kKeyRight,
    terminal::kKeyHome,
    terminal::kKeyEnd,
    terminal::kKeyPageUp,
    terminal::kKeyPageDown,
    terminal::kKeyInsert,
    terminal::kKeyDelete,
    terminal::kKeyShiftTab,
    terminal::kKeyHelp,
    terminal::kKeyExit,
    terminal::kKeyClear,
    terminal::kKeyPrint,
    terminal::kKeyCancel,
    terminal::kKeyUnknown,
    terminal::kKeyEscape,
    terminal::kKeyEnter,
    terminal::kKeyTab,
    terminal::kKeyBackspace,
    terminal::kKeyBackspace127,
    terminal::kKeyCtrlSpace,
    terminal::ctrlKey('A'),
    terminal::ctrlKey('B'),
    terminal::ctrlKey('D'),
    terminal::ctrlKey('E'),
    terminal::ctrlKey('F'),
    terminal::ctrlKey('K'),
    terminal::ctrlKey('U'),
    terminal::ctrlKey('W'),
    terminal::ctrlKey('Z'),
    28,
    31,
    terminal::functionKey(1),
    terminal::functionKey(64),
};

// The pane's limits on kept broken text, from none to the default.
constexpr size_t kKeptBytes[] = {explorer::ResultPane::kKeptBytes, 0, 512, 64 * 1024};

constexpr std::string_view kLabel = "Enter a CSS Selector";
constexpr std::string_view kDocument = "<p class=a>one</p>\n<div>\ttwo</div>\r\n";

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Up to `n` raw bytes.
  std::string_view bytes(size_t n) {
    n = std::min(n, size_ - pos_);
    std::string_view s(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

const terminal::TermDesc& xterm() {
  static const terminal::TermDesc desc = *terminal::builtinTermDesc("xterm-256color");
  return desc;
}

class Run {
 public:
  explicit Run(uint8_t settings)
      : eastAsian_((settings & 1) != 0),
        liveQuery_((settings & 8) != 0),
        checkRowAlways_((settings & 16) != 0),
        target_(xterm(), (settings & 32) == 0),
        screen_(explorer::SelectorInput(std::string(kLabel), eastAsian_),
                explorer::ResultPane(eastAsian_, kKeptBytes[(settings >> 1) & 3])) {
    replace(std::string(cli::kLoadingText));
    replace(std::string(kDocument));
    if (liveQuery_) {
      screen_.input().setChangeHandler([this](const std::string& text) {
        replace(text.empty() ? std::string(kDocument) : "No nodes found for " + text);
      });
    }
    screen_.setFocus(explorer::Focus::Input);
  }

  // Resizes and redraws as a window-size change does: the grid keeps what
  // fits, a frame may be drawn over it before the resize is handled, then
  // the grid is cleared and drawn whole.
  void resize(int width, int height, bool frameBefore) {
    grid_.resize(width, height);
    if (frameBefore) screen_.draw(grid_);
    grid_.clear();
    frame();
  }

  // One key as the event loop handles it: Tab moves the focus, anything else
  // goes to the focused widget (Ctrl-C, which ends the loop, is never
  // pressed); then a frame, checked unless `checked` is false.
  void key(const terminal::KeyEvent& key, bool checked = true) {
    if (cli::captureTab(screen_, key)) screen_.deliverKey(key);
    if (checked) {
      frame();
    } else {
      draw();
    }
  }

  // Replaces the pane's text, then draws the frame its redraw request asks for.
  void replaceAndDraw(std::string text) {
    replace(std::move(text));
    frame();
  }

  // Draws a frame and renders it.
  void draw() {
    screen_.draw(grid_);
    out_.clear();
    grid_.render(target_, out_);
  }

  // Draws a frame and checks it.
  void frame() {
    draw();
    checkFrame();
    if (checkRowAlways_) checkFirstRow();
  }

  void checkFirstRow() {
    const terminal::Rect area = explorer::paneArea(grid_.width(), grid_.height());
    if (area.width < 1 || area.height < 1) return;
    if (rowsWidth_ != area.width || !rowsKnown_) {
      rows_ = static_cast<long>(cells::breakLines(cells::expandTabs(paneText_), area.width, eastAsian_).size());
      rowsWidth_ = area.width;
      rowsKnown_ = true;
    }
    // An empty text has no rows and leaves the scroll state as it was.
    if (rows_ == 0) return;
    const long last = std::max(0L, rows_ - area.height);
    const long first = screen_.pane().firstRow();
    check(first >= 0 && first <= last);
    if (screen_.pane().followEnd()) check(first == last);
  }

 private:
  void replace(std::string text) {
    paneText_ = std::move(text);
    rowsKnown_ = false;
    screen_.pane().replaceText(paneText_);
  }

  void checkFrame() {
    terminal::CellGrid fresh(grid_.width(), grid_.height());
    screen_.draw(fresh);
    for (int y = 0; y < grid_.height(); ++y) {
      for (int x = 0; x < grid_.width(); ++x) check(grid_.cell(x, y) == fresh.cell(x, y));
    }
    check(grid_.cursor() == fresh.cursor());

    const explorer::SelectorInput& input = screen_.input();
    const std::string& text = input.text();
    for (size_t pos = 0; pos < text.size();) {
      base::Utf8Char c = base::decodeUtf8(text, pos);
      check(c.valid);
      pos += c.length;
    }
    auto onBoundary = [&](size_t pos) {
      return pos == text.size() || (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80);
    };
    check(onBoundary(input.cursor()));
    const terminal::Rect in = explorer::inputArea(grid_.width(), grid_.height());
    const bool inputDrawn = in.width >= 1 && in.height >= 1 && grid_.contains(in.x, in.y);
    if (inputDrawn) check(input.scrollStart() <= input.cursor() && onBoundary(input.scrollStart()));
    if (std::optional<terminal::Point> c = grid_.cursor()) {
      check(screen_.focus() == explorer::Focus::Input && inputDrawn);
      check(c->y == in.y && c->x >= in.x && c->x <= in.x + in.width);
    } else {
      check(screen_.focus() == explorer::Focus::Pane || !inputDrawn);
    }
  }

  bool eastAsian_;
  bool liveQuery_;
  bool checkRowAlways_;
  terminal::RenderTarget target_;
  explorer::ExplorerScreen screen_;
  terminal::CellGrid grid_;
  terminal::TermOutput out_;
  std::string paneText_;
  bool rowsKnown_ = false;
  int rowsWidth_ = 0;
  long rows_ = 0;
};

int sizeFrom(uint8_t b, int most) { return 1 + b % most; }

char32_t characterFrom(Input& in) {
  uint8_t b = in.byte();
  if (b < 0xF0) return kChars[b % std::size(kChars)];
  // Any character the terminal layer can deliver: printable ASCII or a
  // valid code point from U+0080 up.
  char32_t cp = (static_cast<char32_t>(b & 0x0F) << 16) | (static_cast<char32_t>(in.byte()) << 8) | in.byte();
  if (cp < 0x80) return 0x20 + cp % 0x5F;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return U'\uFFFD';
  return cp;
}

terminal::KeyEvent characterKey(char32_t c, terminal::Modifiers modifiers = 0) {
  terminal::KeyEvent k;
  k.code = terminal::kKeyCharacter;
  k.character = c;
  k.modifiers = modifiers;
  return k;
}

// A text made from the input: raw bytes (any bytes: CR, LF, tabs, invalid
// UTF-8), repeated up to kLongestText, or one of a few shapes. Operands: the
// kind, the count, then what the kind takes.
std::string textFrom(Input& in) {
  const uint8_t kind = in.byte();
  // Up to 256 repeats, or (one kind byte in eight) up to 65536.
  size_t count = static_cast<size_t>(in.byte()) + 1;
  if (kind >= 0xE0) count *= 256;
  std::string text;
  switch (kind % 6) {
    case 0:
    case 1: {
      std::string_view raw = in.bytes(in.byte());
      size_t times = kind % 6 == 0 ? 1 : count;
      if (raw.empty()) break;
      times = std::min(times, kLongestText / raw.size());
      for (size_t i = 0; i < times; ++i) text.append(raw);
      break;
    }
    case 2:  // many short lines
      for (size_t i = 0; i < count && text.size() < kLongestText; ++i) text += "line " + std::to_string(i) + "\n";
      break;
    case 3: {  // one long line of one character
      std::string one;
      base::encodeUtf8(characterFrom(in), one);
      for (size_t i = 0; i < count && text.size() < kLongestText; ++i) text += one;
      break;
    }
    case 4:  // lines of characters, with tabs and CR LF
      for (size_t i = 0; i < count && text.size() < kLongestText; ++i) {
        base::encodeUtf8(characterFrom(in), text);
        if (i % 7 == 3) text += '\t';
        if (i % 11 == 5) text += "\r\n";
        if (i % 13 == 8) text += '\n';
      }
      break;
    case 5:  // nothing at all
      break;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Run run(in.byte());
  const int width = sizeFrom(in.byte(), 160);
  const int height = sizeFrom(in.byte(), 50);
  run.resize(width, height, false);
  while (!in.done()) {
    const uint8_t op = in.byte();
    switch (op % 16) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: {  // a key
        terminal::KeyEvent k;
        k.code = kKeys[in.byte() % std::size(kKeys)];
        k.modifiers = in.byte() % 16;
        if (k.code == terminal::kKeyCharacter) k.character = characterFrom(in);
        run.key(k);
        break;
      }
      case 6:
      case 7: {  // a paste: characters one by one, "~" standing for a tab among them
        const int n = in.byte();
        for (int i = 0; i < n; ++i) {
          char32_t c = characterFrom(in);
          terminal::KeyEvent k = c == U'~' ? terminal::KeyEvent{terminal::kKeyTab} : characterKey(c);
          // Each key is drawn as the loop draws it; the last one is checked.
          run.key(k, i + 1 == n || in.done());
          if (in.done()) break;
        }
        break;
      }
      case 8:
      case 9: {
        const int w = sizeFrom(in.byte(), op % 16 == 8 ? 160 : 6);
        const int h = sizeFrom(in.byte(), op % 16 == 8 ? 50 : 7);
        run.resize(w, h, (op & 0x10) != 0);
        break;
      }
      case 10:
      case 11:
      case 12: run.replaceAndDraw(textFrom(in)); break;
      case 13: run.frame(); break;  // a redraw with nothing changed
      case 14: run.checkFirstRow(); break;
      case 15: run.key(terminal::KeyEvent{terminal::kKeyTab}); break;
    }
  }
  run.checkFirstRow();
  return 0;
}
