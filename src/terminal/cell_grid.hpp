#pragma once
// The grid of character cells the explorer draws into, printing a text into
// one of its rows, and the step that turns the changes since the last frame
// into output bytes for the terminal.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

class TermDesc;

// A rectangle of cells; x and y are the column and row of its top-left cell.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Rect&) const = default;
};

// A column and row.
struct Point {
  int x = 0;
  int y = 0;

  bool operator==(const Point&) const = default;
};

// A colour: the terminal's default colour, an index into the terminal's
// palette (0 to 255), or an RGB value. On output a colour the terminal's
// palette does not have is replaced by the nearest palette colour.
class Color {
 public:
  enum class Kind : uint8_t { Default, Palette, Rgb };

  // The terminal's default colour (the value of a default-constructed Color).
  constexpr Color() = default;
  static constexpr Color defaultColor() { return Color(); }
  // Palette colour `index` (black 0, yellow 11, blue 12, white 15).
  static constexpr Color palette(uint8_t index) { return Color(Kind::Palette, index, 0, 0); }
  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color(Kind::Rgb, r, g, b); }

  constexpr Kind kind() const { return kind_; }
  // The palette index; only meaningful for Kind::Palette.
  constexpr uint8_t index() const { return a_; }
  constexpr uint8_t red() const { return a_; }
  constexpr uint8_t green() const { return b_; }
  constexpr uint8_t blue() const { return c_; }

  constexpr bool operator==(const Color&) const = default;

 private:
  constexpr Color(Kind k, uint8_t a, uint8_t b, uint8_t c) : kind_(k), a_(a), b_(b), c_(c) {}
  Kind kind_ = Kind::Default;
  uint8_t a_ = 0;
  uint8_t b_ = 0;
  uint8_t c_ = 0;
};

// Text attribute bits of a Style (the explorer itself uses none).
using Attributes = uint8_t;
inline constexpr Attributes kAttrBold = 1;
inline constexpr Attributes kAttrUnderline = 2;
inline constexpr Attributes kAttrReverse = 4;
inline constexpr Attributes kAttrBlink = 8;
inline constexpr Attributes kAttrDim = 16;
inline constexpr Attributes kAttrItalic = 32;
inline constexpr Attributes kAttrStrike = 64;

// How a cell is drawn: foreground, background and attributes.
struct Style {
  Color fg;
  Color bg;
  Attributes attrs = 0;

  bool operator==(const Style&) const = default;
};

// One cell: its cluster (the main character followed by any combining
// characters, as UTF-8; " " for a blank cell), its style and its display
// width (0, 1 or 2). A width-2 cell covers the cell to its right too.
struct Cell {
  std::string cluster = " ";
  Style style;
  uint8_t width = 1;

  bool operator==(const Cell&) const = default;
};

struct TermOutput;

// What decides the bytes of a frame: the terminal description, its
// character set, and what is derived from them once (the palette mapping and
// the line-drawing characters). Not copyable: built once per screen.
class RenderTarget {
 public:
  // `desc` must outlive the target. `utf8` is the terminal's character set
  // (else US-ASCII).
  RenderTarget(const TermDesc& desc, bool utf8);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  struct Data;
  const Data& data() const { return *data_; }

 private:
  std::unique_ptr<Data> data_;
};

// width x height cells plus a copy of what was last sent for each cell, and
// the cursor the explorer asked for. Copyable (tests compare grids).
class CellGrid {
 public:
  // An empty 0 x 0 grid.
  CellGrid() = default;
  // A grid of blank cells (" ", default colours), none of them sent yet.
  CellGrid(int width, int height) { resize(width, height); }

  int width() const { return w_; }
  int height() const { return h_; }

  // Whether (x, y) lies inside the grid.
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

  // Sets the cell at (x, y); a position outside the grid is ignored. The
  // cluster is stored as given: callers print through printText,
  // which only stores valid UTF-8 without control characters. Control
  // characters that still reach a cell are never sent to the terminal.
  void setCell(int x, int y, std::string_view cluster, const Style& style, int width) {
    if (!contains(x, y)) return;
    Cell& c = cells_[index(x, y)];
    c.cluster.assign(cluster);
    c.style = style;
    c.width = static_cast<uint8_t>(width < 0 ? 0 : width > 2 ? 2 : width);
  }

  // The cell at (x, y); (x, y) must lie inside the grid.
  const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }

  // Fills the rectangle `area` (clipped to the grid) with blank cells in
  // `style`.
  void fill(const Rect& area, const Style& style);

  // Changes the size, keeping the content of the cells that still fit; new
  // cells are blank. Every cell is marked as not sent, so the next frame
  // repaints the whole screen.
  void resize(int width, int height);

  // Sets every cell blank (" ", default colours) and marks every cell as not
  // sent, so the next frame repaints the whole screen.
  void clear();

  // Marks every cell as not sent (the next frame repaints everything).
  void invalidate();

  // Takes the cells and the cursor of `painted`, a grid of the same size
  // copied from this one and painted since; what this grid sent stays
  // recorded, except for the cells `painted` marks as not sent.
  void adopt(const CellGrid& painted);

  // Places the terminal cursor at (x, y) after the next frame.
  void setCursor(int x, int y) { cursor_ = Point{x, y}; }
  // Leaves the terminal cursor hidden after the next frame.
  void hideCursor() { cursor_.reset(); }
  // Where the cursor is shown after a frame, or nothing when it is hidden.
  std::optional<Point> cursor() const { return cursor_; }

  // Appends to `out` the bytes of one frame: civis, the cells that differ
  // from what was last sent (all of them after a resize, clear or
  // invalidate), cursor movement only where needed, style changes only where
  // the style changes (colours mapped to the terminal's palette, none on a
  // terminal without colour), characters the character set cannot hold
  // through the line-drawing set, an ASCII replacement or "?", then the
  // cursor placement and cnorm. Marks those cells as sent. Nothing taken from
  // a cell's cluster is ever sent as a control character.
  void render(const RenderTarget& target, TermOutput& out);

 private:
  // What was last sent for a cell; `valid` false means never sent.
  struct SentCell {
    Cell cell;
    bool valid = false;
  };

  size_t index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x);
  }

  int w_ = 0;
  int h_ = 0;
  std::vector<Cell> cells_;
  std::vector<SentCell> sent_;
  std::optional<Point> cursor_;
};

// Prints `text` into row `y` of `grid`, starting at column `x`, within
// `width` cells, in `style`, by the character-cell rules (cells/cells.hpp).
// Clusters are placed from the left: a cluster is drawn only when its whole
// width fits into what is left of the `width` cells and its first cell lies
// inside the grid; the first cluster that fails ends the printing, so no
// cluster is ever split. Clusters of width 0 take no cell and are not drawn,
// so no control character is ever printed. A cluster is drawn as one cell
// holding all its code points (invalid bytes as U+FFFD); the further cell of
// a two-cell cluster is set to a space in the same style. Cells outside the
// grid are never written. Returns the number of cells the printed clusters
// take (the columns used).
int printText(CellGrid& grid, int x, int y, int width, std::string_view text, const Style& style, bool eastAsian);

}  // namespace terminal
