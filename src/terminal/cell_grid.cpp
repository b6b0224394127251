/*
 * Holds a screen as a grid of styled cells and sends a terminal just the cells that differ from
 * what it was last sent. RenderTarget works out once, from the terminal's description, which
 * capability strings, colours and line-drawing characters can be used. fill and printText write
 * cells through setCell; render then walks the grid row by row, compares cells_ with sent_ and
 * hands each differing cell to a FrameWriter, which turns it into cursor moves, style changes and
 * text. sent_ runs parallel to cells_, so code that replaces the cells with another number of them
 * must also call invalidate.
 */
#include "terminal/cell_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf8.hpp"
#include "cells/cells.hpp"
#include "terminal/term_desc.hpp"
#include "terminal/tparm.hpp"

namespace terminal {

namespace {

struct Rgb {
  int r;
  int g;
  int b;
};

struct Lab {
  double l;
  double a;
  double b;
};

// The standard xterm palette of 256 colours.
Rgb paletteRgb(int i) {
  static constexpr Rgb kBase[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                    {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                    {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  if (i < 16) return kBase[i];
  // The colour cube counts in base 6 with red as the highest digit: index 208 gives n = 192,
  // digits 5, 2, 0, and so (255, 135, 0).
  if (i < 232) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    int n = i - 16;
    return {kLevels[n / 36], kLevels[(n / 6) % 6], kLevels[n % 6]};
  }
  // The gray ramp runs from 8 at index 232 to 238 at index 255.
  int v = 8 + 10 * (i - 232);
  return {v, v, v};
}

// The palette of an 88-colour terminal.
Rgb palette88Rgb(int i) {
  if (i < 16) return paletteRgb(i);
  // Here the cube has four levels a side: index 50 gives n = 34, digits 2, 0, 2, and so (205, 0,
  // 205). The eight grays fill 80 to 87, so the index must be below 88.
  if (i < 80) {
    static constexpr int kLevels[4] = {0, 139, 205, 255};
    int n = i - 16;
    return {kLevels[n / 16], kLevels[(n / 4) % 4], kLevels[n % 4]};
  }
  static constexpr int kGrays[8] = {46, 92, 115, 139, 162, 185, 208, 231};
  return {kGrays[i - 80], kGrays[i - 80], kGrays[i - 80]};
}

// Undoes the sRGB curve for a channel of 0 to 255, giving 0 to 1. The straight piece near black
// covers channel values up to 10, as 10 / 255 is about 0.039.
double linear(int c) {
  double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The cube root is replaced by a line near zero, where it would be too steep. Both pieces give
// 6/29 at the threshold 216/24389, so there is no jump.
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }

// sRGB to CIE L*a*b* (D65 white).
Lab toLab(Rgb c) {
  double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  // Dividing by the white point makes x, y and z come to about 1 for white, which then gets l =
  // 100 and a and b near 0. The y row already sums to 1 and needs no divisor.
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  double fx = labF(x), fy = labF(y), fz = labF(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The square of the distance: enough for finding the nearest colour, and it saves the root. It
// must not be mixed with true distances.
double distance(const Lab& p, const Lab& q) {
  double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

// The line-drawing set's VT100 characters and the characters they show.
struct AcsChar {
  char vt100;
  char32_t shown;
};
constexpr AcsChar kAcsChars[] = {
    {'+', 0x2192}, {',', 0x2190}, {'-', 0x2191}, {'.', 0x2193}, {'0', 0x2588}, {'`', 0x25C6}, {'a', 0x2592},
    {'f', 0x00B0}, {'g', 0x00B1}, {'h', 0x2591}, {'i', 0x240B}, {'j', 0x2518}, {'k', 0x2510}, {'l', 0x250C},
    {'m', 0x2514}, {'n', 0x253C}, {'o', 0x23BA}, {'p', 0x23BB}, {'q', 0x2500}, {'r', 0x23BC}, {'s', 0x23BD},
    {'t', 0x251C}, {'u', 0x2524}, {'v', 0x2534}, {'w', 0x252C}, {'x', 0x2502}, {'y', 0x2264}, {'z', 0x2265},
    {'{', 0x03C0}, {'|', 0x2260}, {'}', 0x00A3}, {'~', 0x00B7},
};

// ASCII replacements for characters a US-ASCII terminal cannot show.
struct Replacement {
  char32_t cp;
  char ascii;
};
constexpr Replacement kReplacements[] = {
    {0x2500, '-'}, {0x23BB, '-'}, {0x23BC, '-'}, {0x2502, '|'}, {0x250C, '+'}, {0x2510, '+'},  {0x2514, '+'},
    {0x2518, '+'}, {0x251C, '+'}, {0x2524, '+'}, {0x252C, '+'}, {0x2534, '+'}, {0x253C, '+'},  {0x25C6, '+'},
    {0x2588, '#'}, {0x2591, '#'}, {0x00A7, '#'}, {0x00B1, '#'}, {0x2592, ':'}, {0x2190, '<'},  {0x2264, '<'},
    {0x2192, '>'}, {0x2265, '>'}, {0x2191, '^'}, {0x2193, 'v'}, {0x00B7, 'o'}, {0x00B0, '\\'}, {0x03C0, '*'},
    {0x2260, '!'}, {0x00A3, 'f'}, {0x23BA, '~'}, {0x23BD, '_'},
};

}  // namespace

// What render needs to know of the terminal, worked out once. The pointer and the string views own
// nothing, so what they point to must outlive this object.
struct RenderTarget::Data {
  const TermDesc* desc;
  bool utf8;
  int colors;                          // 0: no colour
  bool direct;                         // setaf takes 24-bit values
  std::array<uint8_t, 256> nearest{};  // palette index to the terminal's palette
  std::vector<Lab> paletteLab;         // the terminal's palette
  // Line-drawing characters the terminal has, by the character they show.
  std::vector<std::pair<char32_t, char>> acs;
  std::string_view civis, cnorm, cup, sgr0, setaf, setab, smacs, rmacs;
  std::string_view bold, smul, rev, blink, dim, sitm, smxx;
};

RenderTarget::RenderTarget(const TermDesc& desc, bool utf8) : data_(std::make_unique<Data>()) {
  Data& d = *data_;
  d.desc = &desc;
  d.utf8 = utf8;
  // Fewer than 8 colours, or no setaf, counts as no colour at all; setStyle then sends neither
  // setaf nor setab.
  d.colors = desc.colors >= 8 && desc.has("setaf") ? desc.colors : 0;
  d.direct = d.colors >= (1 << 24);
  int size = d.direct ? 256 : std::min(d.colors, 256);
  // The palette is kept in Lab, where distances follow what the eye sees better than in RGB.
  for (int i = 0; i < size; ++i) d.paletteLab.push_back(toLab(size == 88 ? palette88Rgb(i) : paletteRgb(i)));
  for (int i = 0; i < 256; ++i) {
    // Indexes the terminal has are sent unchanged; with 256 or more colours that is the whole
    // table.
    if (i < size) {
      d.nearest[i] = static_cast<uint8_t>(i);
      continue;
    }
    Lab want = toLab(paletteRgb(i));
    int best = 0;
    // The strict comparison keeps the lowest index on a tie. With 16 colours, index 196 is (255,
    // 0, 0) and goes to 9, which has the very same value.
    for (int k = 1; k < size; ++k) {
      if (distance(want, d.paletteLab[k]) < distance(want, d.paletteLab[best])) best = k;
    }
    d.nearest[i] = static_cast<uint8_t>(best);
  }
  d.civis = desc.get("civis");
  d.cnorm = desc.get("cnorm");
  d.cup = desc.get("cup");
  d.sgr0 = desc.get("sgr0");
  d.setaf = desc.get("setaf");
  d.setab = desc.get("setab");
  d.smacs = desc.get("smacs");
  d.rmacs = desc.get("rmacs");
  d.bold = desc.get("bold");
  d.smul = desc.get("smul");
  d.rev = desc.get("rev");
  d.blink = desc.get("blink");
  d.dim = desc.get("dim");
  d.sitm = desc.get("sitm");
  d.smxx = desc.get("smxx");
  if (!d.smacs.empty()) {
    std::string_view acsc = desc.get("acsc");
    // acsc is a list of pairs: a VT100 character, then what this terminal takes for it. In "qqx3",
    // 0x2500 is sent as q and 0x2502 as 3. An odd character at the end is ignored.
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
      for (const AcsChar& a : kAcsChars) {
        if (a.vt100 == acsc[i]) d.acs.emplace_back(a.shown, acsc[i + 1]);
      }
    }
  }
}

RenderTarget::~RenderTarget() = default;

namespace {

// Writes one frame; the state of the terminal as the frame goes along.
class FrameWriter {
 public:
  FrameWriter(const RenderTarget::Data& d, TermOutput& out, int width) : d_(d), out_(out), width_(width) {}

  // Sends nothing when the cursor is already there, so a run of neighbouring changed cells costs
  // one move. cup takes the row before the column.
  void moveTo(int x, int y) {
    if (x == curX_ && y == curY_) return;
    expandParams(d_.cup, {y, x}, out_);
    curX_ = x;
    curY_ = y;
  }

  void setStyle(const Style& s) {
    if (styleKnown_ && s == style_) return;
    // Must come before sgr0, which on many terminals also switches the character set back: inAcs_
    // would then stay set while line-drawing characters came out as letters.
    leaveAcs();
    // sgr0 clears colours as well as attributes, so it goes first and the whole style is built up
    // again after it.
    if (!d_.sgr0.empty()) expandParams(d_.sgr0, {}, out_);
    if (d_.colors > 0) {
      if (s.fg.kind() != Color::Kind::Default) expandParams(d_.setaf, {colorParam(s.fg)}, out_);
      if (s.bg.kind() != Color::Kind::Default) expandParams(d_.setab, {colorParam(s.bg)}, out_);
    }
    attr(s.attrs, kAttrBold, d_.bold);
    attr(s.attrs, kAttrUnderline, d_.smul);
    attr(s.attrs, kAttrReverse, d_.rev);
    attr(s.attrs, kAttrBlink, d_.blink);
    attr(s.attrs, kAttrDim, d_.dim);
    attr(s.attrs, kAttrItalic, d_.sitm);
    attr(s.attrs, kAttrStrike, d_.smxx);
    style_ = s;
    styleKnown_ = true;
  }

  // Sends the characters of `cell` at the cursor; returns the cells used.
  int put(const Cell& cell, int x) {
    int w = cell.width == 2 ? 2 : 1;
    // With 80 columns, a wide character at x = 79 would need column 80, so a space is sent in its
    // place.
    if (w == 2 && x + 2 > width_) {
      plain(" ");  // a wide character that does not fit before the right edge
      return advance(1);
    }
    if (d_.utf8) {
      putUtf8(cell.cluster);
      return advance(w);
    }
    putAscii(cell.cluster, w);
    return advance(w);
  }

  void leaveAcs() {
    if (inAcs_) {
      expandParams(d_.rmacs, {}, out_);
      inAcs_ = false;
    }
  }

 private:
  int advance(int w) {
    curX_ += w;
    // No real column equals -1, so the next moveTo sends a full position whether the terminal
    // wrapped or stayed at the edge.
    if (curX_ >= width_) curX_ = -1;  // the cursor's place at the edge is the terminal's choice
    return w;
  }

  void plain(std::string_view s) {
    leaveAcs();
    out_.append(s);
  }

  void attr(Attributes set, Attributes bit, std::string_view cap) {
    if ((set & bit) && !cap.empty()) expandParams(cap, {}, out_);
  }

  int colorParam(const Color& c) const {
    Rgb rgb;
    if (c.kind() == Color::Kind::Palette) {
      if (!d_.direct) return d_.nearest[c.index()];
      // Direct-colour terminals commonly keep the values 0 to 7 for their basic palette colours,
      // so these go out as indexes. A higher index is sent as its RGB value: 208 becomes 0xFF8700.
      if (c.index() < 8) return c.index();
      rgb = paletteRgb(c.index());
    } else {
      rgb = {c.red(), c.green(), c.blue()};
      if (!d_.direct) {
        Lab want = toLab(rgb);
        size_t best = 0;
        for (size_t k = 1; k < d_.paletteLab.size(); ++k) {
          if (distance(want, d_.paletteLab[k]) < distance(want, d_.paletteLab[best])) best = k;
        }
        return static_cast<int>(best);
      }
    }
    return (rgb.r << 16) | (rgb.g << 8) | rgb.b;
  }

  void putUtf8(std::string_view cluster) {
    leaveAcs();
    size_t before = out_.bytes.size();
    for (size_t i = 0; i < cluster.size();) {
      unsigned char b = static_cast<unsigned char>(cluster[i]);
      // Printable ASCII is copied without decoding. In the rest of the cluster controls are
      // dropped, since they could move the cursor or change the terminal's state, and invalid
      // bytes become U+FFFD.
      if (b >= 0x20 && b < 0x7F) {
        out_.bytes += static_cast<char>(b);
        ++i;
        continue;
      }
      base::Utf8Char ch = base::decodeUtf8(cluster, i);
      if (!cells::isControl(ch.codePoint)) {
        if (ch.valid) {
          out_.bytes.append(cluster.substr(i, ch.length));
        } else {
          base::encodeUtf8(0xFFFD, out_.bytes);
        }
      }
      i += ch.length;
    }
    // A cluster with nothing to print still sends a blank, or the old character would stay on the
    // screen.
    if (out_.bytes.size() == before) out_.bytes += ' ';
  }

  void putAscii(std::string_view cluster, int w) {
    // Just the first code point that is not a control is shown, so combining marks after it are
    // dropped. A cluster without one shows as a space.
    char32_t cp = ' ';
    for (size_t i = 0; i < cluster.size();) {
      base::Utf8Char ch = base::decodeUtf8(cluster, i);
      i += ch.length;
      if (!cells::isControl(ch.codePoint)) {
        cp = ch.codePoint;
        break;
      }
    }
    if (cp < 0x7F) {
      leaveAcs();
      out_.bytes += static_cast<char>(cp);
    } else if (char a = acsFor(cp); a != 0) {
      // The line-drawing set stays on after the character, so a run of border characters sends
      // smacs once; plain text, a style change or the frame's end leaves it.
      if (!inAcs_) {
        expandParams(d_.smacs, {}, out_);
        inAcs_ = true;
      }
      out_.bytes += a;
    } else {
      char r = '?';
      for (const Replacement& rep : kReplacements) {
        if (rep.cp == cp) r = rep.ascii;
      }
      plain(std::string_view(&r, 1));
    }
    // One character was sent for a cell two columns wide; the space fills the second, in step with
    // what advance counts.
    if (w == 2) plain(" ");
  }

  char acsFor(char32_t cp) const {
    for (const auto& [shown, sent] : d_.acs) {
      if (shown == cp) return sent;
    }
    return 0;
  }

  const RenderTarget::Data& d_;
  TermOutput& out_;
  int width_;
  int curX_ = -1;
  int curY_ = -1;
  Style style_;
  bool styleKnown_ = false;
  bool inAcs_ = false;
};

}  // namespace

void CellGrid::fill(const Rect& area, const Style& style) {
  for (int y = area.y < 0 ? 0 : area.y; y < area.y + area.height && y < h_; ++y) {
    for (int x = area.x < 0 ? 0 : area.x; x < area.x + area.width && x < w_; ++x) {
      setCell(x, y, " ", style, 1);
    }
  }
}

void CellGrid::resize(int width, int height) {
  width = width < 0 ? 0 : width;
  height = height < 0 ? 0 : height;
  std::vector<Cell> cells(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height && y < h_; ++y) {
    for (int x = 0; x < width && x < w_; ++x) {
      // index still reckons with the old width here, so w_ and h_ may change only after this loop.
      // The overlap of old and new size, from the top left corner, is kept.
      cells[static_cast<size_t>(y) * width + x] = std::move(cells_[index(x, y)]);
    }
  }
  cells_ = std::move(cells);
  w_ = width;
  h_ = height;
  invalidate();
}

void CellGrid::clear() {
  for (Cell& c : cells_) c = Cell();
  invalidate();
}

void CellGrid::invalidate() { sent_.assign(cells_.size(), SentCell()); }

// Takes over the cells and cursor but keeps this grid's own sent_, the record of what its terminal
// shows, so the next render sends differences only. A cell marked not valid in `painted` is marked
// here too and gets sent even if equal. The width and height are not copied: both grids must have
// the same size.
void CellGrid::adopt(const CellGrid& painted) {
  cells_ = painted.cells_;
  cursor_ = painted.cursor_;
  for (size_t i = 0; i < sent_.size() && i < painted.sent_.size(); ++i) {
    if (!painted.sent_[i].valid) sent_[i].valid = false;
  }
}

void CellGrid::render(const RenderTarget& target, TermOutput& out) {
  const RenderTarget::Data& d = target.data();
  FrameWriter fw(d, out, w_);
  // Hidden while drawing, so that the cursor is not seen jumping between the changed cells.
  if (!d.civis.empty()) expandParams(d.civis, {}, out);
  for (int y = 0; y < h_; ++y) {
    bool covered = false;  // the cell to the left is a wide character over this one
    for (int x = 0; x < w_; ++x) {
      size_t i = index(x, y);
      const Cell& cell = cells_[i];
      SentCell& sent = sent_[i];
      if (covered) {
        covered = false;
        // Nothing is sent for the covered cell, as output there would overwrite half of the wide
        // character; it is recorded as sent all the same.
        sent.cell = cell;
        sent.valid = true;
        continue;
      }
      // Set before the test for an unchanged cell, so that the right half is passed over also when
      // the wide character itself is not sent again.
      covered = cell.width == 2;
      if (sent.valid && sent.cell == cell) continue;
      // A wide character sent here before covered the next cell, which must
      // now be sent again.
      if (sent.valid && sent.cell.width == 2 && cell.width != 2 && x + 1 < w_) sent_[i + 1].valid = false;
      fw.moveTo(x, y);
      fw.setStyle(cell.style);
      fw.put(cell, x);
      sent.cell = cell;
      sent.valid = true;
    }
  }
  // Text written after the frame would otherwise come out as line-drawing characters. The style is
  // left as it is, since the next frame's writer starts with none known and sends its own.
  fw.leaveAcs();
  if (cursor_ && contains(cursor_->x, cursor_->y)) {
    fw.moveTo(cursor_->x, cursor_->y);
    if (!d.cnorm.empty()) expandParams(d.cnorm, {}, out);
  } else if (cursor_ && cursor_->x == w_ && cursor_->y >= 0 && cursor_->y < h_) {
    // just right of the last column (a field's end on the frame)
    expandParams(d.cup, {cursor_->y, cursor_->x}, out);
    if (!d.cnorm.empty()) expandParams(d.cnorm, {}, out);
  } else if (d.civis.empty()) {
    // A terminal that cannot hide its cursor has it parked at the end of the bottom row, out of
    // the way of the content.
    expandParams(d.cup, {h_ > 0 ? h_ - 1 : 0, w_}, out);
  }
}

// Writes `text` from column x, within `width` cells and the grid, and returns the cells used. It
// stops at the first cluster that does not fit: with width 3, two wide characters give 2, as the
// second needs 2 cells and 1 is left. A start outside the grid gives 0.
int printText(CellGrid& grid, int x, int y, int width, std::string_view text, const Style& style, bool eastAsian) {
  int col = x;
  int left = width;
  std::string clean;  // a cluster with invalid bytes written as U+FFFD
  for (size_t pos = 0; pos < text.size();) {
    cells::ClusterInfo c = cells::nextCluster(text, pos, eastAsian);
    std::string_view cluster = text.substr(pos, c.length);
    pos += c.length;
    // A cluster of no width has no cell of its own and is dropped.
    if (c.width == 0) continue;
    if (c.width > left || !grid.contains(col, y)) break;
    bool valid = true;
    for (size_t i = 0; i < cluster.size() && valid;) {
      base::Utf8Char ch = base::decodeUtf8(cluster, i);
      valid = ch.valid;
      i += ch.length;
    }
    if (!valid) {
      clean.clear();
      for (size_t i = 0; i < cluster.size();) {
        base::Utf8Char ch = base::decodeUtf8(cluster, i);
        base::encodeUtf8(ch.codePoint, clean);
        i += ch.length;
      }
      // From here the cluster is a view of `clean`, which must stay unchanged until setCell has
      // run.
      cluster = clean;
    }
    grid.setCell(col, y, cluster, style, c.width);
    // The right half gets a blank in the same style; render passes over it for as long as the wide
    // character stands before it.
    if (c.width == 2) grid.setCell(col + 1, y, " ", style, 1);
    col += c.width;
    left -= c.width;
  }
  return col - x;
}

}  // namespace terminal
