/*
 * Checks the exact bytes a CellGrid sends to a terminal and the cells printText fills. The frame
 * tests write cells, render them through a RenderTarget into a TermOutput and compare its bytes.
 * Tests of successive frames keep one grid and one target throughout, since what is sent depends
 * on the frame before. The printText tests read the cells back and involve no terminal.
 */
#include "terminal/cell_grid.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/format_message.hpp"
#include "terminal/term_desc.hpp"
#include "terminal/tparm.hpp"

namespace terminal {
namespace {

constexpr Style kWhiteOnBlack{Color::palette(15), Color::palette(0), 0};
// Default colours and no attributes: such cells need only the reset string before their text.
constexpr Style kPlain{};

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. An
// unknown name is reported and the test goes on with an empty description.
TermDesc builtin(const char* name) {
  auto d = builtinTermDesc(name);
  EXPECT_TRUE(d.has_value()) << name;
  return d.value_or(TermDesc());
}

// A description whose capability strings hold no control bytes at all, so
// any control byte in a frame would have come from a cell.
TermDesc visibleCaps(bool withAcs) {
  // Each capability prints a visible tag. Without %i in cup, rows and columns count from 0, so
  // <1.0> is the start of the second row, while the xterm strings in these tests count from 1.
  std::string listing =
      "vis|visible capabilities,\n"
      "\tcolors#8,\n"
      "\tcivis=<h>,\n\tcnorm=<s>,\n\tcup=<%p1%d.%p2%d>,\n\tsgr0=<0>,\n"
      "\tsetaf=<f%p1%d>,\n\tsetab=<b%p1%d>,\n";
  // acsc lists pairs: the line drawing code, then the character to send for it. Here q is sent as
  // Q.
  if (withAcs) listing += "\tacsc=qQxXlL,\n\tsmacs=<a>,\n\trmacs=<A>,\n";
  auto d = parseInfocmp(listing);
  EXPECT_TRUE(d.has_value());
  return d.has_value() ? d.value() : TermDesc();
}

// Builds a new target for each call, so it suits single frames; a test of what changed between
// frames must keep its own.
std::string frame(CellGrid& grid, const TermDesc& desc, bool utf8) {
  RenderTarget target(desc, utf8);
  TermOutput out;
  grid.render(target, out);
  return out.bytes;
}

void print(CellGrid& grid, int x, int y, std::string_view text, const Style& style) {
  printText(grid, x, y, grid.width() - x, text, style, false);
}

TEST(CellGrid, OnlyChangedCellsAreSent) {
  TermDesc xterm = builtin("xterm-256color");
  RenderTarget target(xterm, true);
  CellGrid grid(3, 1);
  print(grid, 0, 0, "ab", kWhiteOnBlack);
  struct Step {
    const char* what;
    std::function<void(CellGrid&)> change;
    std::string want;
  };
  // The steps build on each other: each starts from the cells and cursor the one before left, so
  // reordering them changes the expected bytes.
  const Step steps[] = {
      {"first frame sends everything", [](CellGrid&) {},
       "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m\x1b[97m\x1b[40mab\x1b(B\x1b[m "},
      {"nothing changed", [](CellGrid&) {}, "\x1b[?25l"},
      {"one cell, and the cursor",
       [](CellGrid& g) {
         // Column 1 counted from 0 is column 2 in the sequence, hence 1;2H. The cursor then goes
         // to 1;1 and is made visible.
         g.setCell(1, 0, "X", kWhiteOnBlack, 1);
         g.setCursor(0, 0);
       },
       "\x1b[?25l\x1b[1;2H\x1b(B\x1b[m\x1b[97m\x1b[40mX\x1b[1;1H\x1b[?12l\x1b[?25h"},
      {"same content written again", [](CellGrid& g) { g.setCell(1, 0, "X", kWhiteOnBlack, 1); },
       "\x1b[?25l\x1b[1;1H\x1b[?12l\x1b[?25h"},
      {"adjacent cells need no cursor move",
       [](CellGrid& g) {
         // Without this the cursor shown two steps earlier would still be placed and shown at the
         // end of the frame. The third cell is already a plain blank, so only "12" is sent.
         g.hideCursor();
         g.setCell(0, 0, "1", kPlain, 1);
         g.setCell(1, 0, "2", kPlain, 1);
       },
       "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m12"},
      {"clear repaints everything", [](CellGrid& g) { g.clear(); }, "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m   "},
  };
  for (const Step& s : steps) {
    s.change(grid);
    TermOutput out;
    grid.render(target, out);
    EXPECT_EQ(base::quoted(out.bytes), base::quoted(s.want)) << s.what;
  }
}

TEST(CellGrid, Frames) {
  struct Case {
    const char* what;
    TermDesc desc;
    bool utf8;
    int width;
    std::string text;
    Style style;
    std::string want;
  };
  // Bright white on bright blue. With 8 colours it falls back to entries 7 and 4, sent as 37 and
  // 44; on the vt100 it leaves no trace.
  const Style blue{Color::palette(15), Color::palette(12), 0};
  // Cells the text does not reach are sent as blanks, so the widths count. In the six-column ASCII
  // case the accented letter becomes one question mark, the wide character a question mark and a
  // space, the section sign a #, and the pound sign a line drawing character; that fills five
  // cells and a blank ends the row. The replacement case has 33 characters and one blank. Literals
  // are split before a letter such as "a" because it would otherwise be read as part of the hex
  // escape.
  const Case cases[] = {
      {"vt100 has no colour and no civis", builtin("vt100"), true, 2, "hi", blue,
       "\x1b[1;1H\x1b[m\x0fhi\x1b[1;3H"},
      {"8 colours: nearest palette entries", builtin("xterm"), true, 1, "a", blue,
       "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m\x1b[37m\x1b[44ma"},
      {"88 colours", builtin("rxvt-88color"), true, 1, "a",
       Style{Color::palette(196), Color::rgb(250, 250, 250), 0}, "\x1b[?25l\x1b[1;1H\x1b[m\x0f\x1b[91m\x1b[107ma"},
      {"direct colour", builtin("xterm-direct"), true, 1, "a", Style{Color::palette(12), Color::palette(1), 0},
       "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m\x1b[38:2::92:92:255m\x1b[41ma"},
      {"attributes", builtin("xterm-256color"), true, 1, "a",
       Style{Color(), Color(), kAttrBold | kAttrUnderline | kAttrReverse},
       "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m\x1b[1m\x1b[4m\x1b[7ma"},
      {"wide character", builtin("xterm-256color"), true, 3,
       "\xe4\xb8\xad"
       "a",
       kPlain,
       "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m\xe4\xb8\xad"
       "a"},
      {"combining characters share a cell", builtin("xterm-256color"), true, 2,
       "e\xcc\x81"
       "x",
       kPlain, "\x1b[?25l\x1b[1;1H\x1b(B\x1b[me\xcc\x81x"},
      {"ASCII terminal: line drawing set", builtin("xterm-256color"), false, 5,
       "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90|\xcf\x80", kPlain,
       "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m\x1b(0lqk\x1b(B|\x1b(0{\x1b(B"},
      {"ASCII terminal: other characters", builtin("xterm-256color"), false, 6,
       "\xc3\xa9\xe4\xb8\xad\xc2\xa7\xc2\xa3", kPlain, "\x1b[?25l\x1b[1;1H\x1b(B\x1b[m?? #\x1b(0}\x1b(B "},
      {"vt100 line drawing through SO and SI", builtin("vt100"), false, 2, "\xe2\x94\x80\xe2\x94\x82", kPlain,
       "\x1b[1;1H\x1b[m\x0f\x0eqx\x0f\x1b[1;3H"},
      {"ASCII replacements without a line drawing set", visibleCaps(false), false, 34,
       "\xe2\x94\x80\xe2\x94\x82\xe2\x94\x8c\xe2\x94\x90\xe2\x94\x94\xe2\x94\x98\xe2\x94\x9c"
       "\xe2\x94\xa4\xe2\x94\xac\xe2\x94\xb4\xe2\x94\xbc\xe2\x97\x86\xe2\x96\x88\xe2\x96\x91"
       "\xc2\xa7\xc2\xb1\xe2\x96\x92\xe2\x86\x90\xe2\x89\xa4\xe2\x86\x92\xe2\x89\xa5\xe2\x86\x91"
       "\xe2\x86\x93\xc2\xb7\xc2\xb0\xcf\x80\xe2\x89\xa0\xc2\xa3\xe2\x8e\xba\xe2\x8e\xbb\xe2\x8e\xbc"
       "\xe2\x8e\xbd\xe2\x80\xa2",
       kPlain, "<h><0.0><0>-|++++++++++####:<<>>^vo\\*!f~--_? "},
  };
  for (const Case& c : cases) {
    CellGrid grid(c.width, 1);
    print(grid, 0, 0, c.text, c.style);
    EXPECT_EQ(base::quoted(frame(grid, c.desc, c.utf8)), base::quoted(c.want)) << c.what;
  }
}

TEST(CellGrid, WideCharacters) {
  TermDesc desc = visibleCaps(false);
  RenderTarget target(desc, true);
  CellGrid grid(3, 1);
  // Renders the same grid to the same target each time, so every result after the first holds only
  // what changed.
  auto render = [&] {
    TermOutput out;
    grid.render(target, out);
    return out.bytes;
  };
  print(grid, 2, 0, "\xe4\xb8\xad", kPlain);
  // At the right edge a wide character is sent as a blank.
  EXPECT_EQ(render(), "<h><0.0><0>   ");
  print(grid, 0, 0,
        "\xe4\xb8\xad"
        "a",
        kPlain);
  EXPECT_EQ(render(),
            "<h><0.0><0>\xe4\xb8\xad"
            "a");
  // A narrow character where a wide one was: the cell it covered is sent again.
  print(grid, 0, 0, "x", kPlain);
  // Two cells are sent though one was written. The "a" in column 2 is unchanged and stays out of
  // the frame.
  EXPECT_EQ(render(), "<h><0.0><0>x ");
}

TEST(CellGrid, ResizeKeepsContentAndRepaints) {
  TermDesc desc = visibleCaps(false);
  RenderTarget target(desc, true);
  CellGrid grid(3, 2);
  print(grid, 0, 0, "abc", kPlain);
  print(grid, 0, 1, "def", kPlain);
  TermOutput out;
  grid.render(target, out);
  // Narrower and taller at once: "c" and "f" fall away, and the new third row arrives blank.
  grid.resize(2, 3);
  // Drops the first frame, so that the comparison sees only the repaint.
  out.clear();
  grid.render(target, out);
  EXPECT_EQ(out.bytes, "<h><0.0><0>ab<1.0>de<2.0>  ");
}

// Nothing from a document ever reaches the terminal as a control sequence.
TEST(CellGrid, EscapeSequencesInTextAreNeverSent) {
  // Mixes screen, title and device strings, a reset, single control bytes, a text direction
  // override and the control U+009B, both encoded as UTF-8 and as a bare byte.
  const std::string hostile =
      "a\x1b[2J\x1b]0;title\x07\x1bP+q\x1b\\\xc2\x9b"
      "31m\x9b"
      "31m\x1b"
      "c\r\n\x08\x7f\x05"
      "\xe2\x80\xae\x1b[?1049l\x0e\x0f"
      "z";
  // The description itself has no control bytes, so one found in the frame must have come from the
  // text.
  for (bool utf8 : {true, false}) {
    TermDesc desc = visibleCaps(true);
    CellGrid grid(40, 2);
    print(grid, 0, 0, hostile, kWhiteOnBlack);
    // Even a cluster written straight into a cell is cleaned on output.
    grid.setCell(0, 1, "\x1b[31m", kPlain, 1);
    grid.setCell(1, 1,
                 "\xc2\x9b"
                 "1m",
                 kPlain, 1);
    std::string bytes = frame(grid, desc, utf8);
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      EXPECT_FALSE(b < 0x20 || b == 0x7F)
          << "control byte " << int(b) << " at " << i << " in " << base::quoted(bytes);
      // U+0080 to U+009F are encoded as C2 followed by 80 to 9F. The pair has to be checked, since
      // bytes from 80 to 9F are also ordinary parts of other characters.
      if (b == 0xC2 && i + 1 < bytes.size()) {
        unsigned char n = static_cast<unsigned char>(bytes[i + 1]);
        EXPECT_FALSE(n >= 0x80 && n <= 0x9F) << "C1 control in " << base::quoted(bytes);
      }
      if (!utf8) {
        EXPECT_LT(b, 0x80) << base::quoted(bytes);
      }
    }
  }
}

// The row `y` of `grid` as text, with a width-2 cell followed by its space
// cell shown as the cluster alone.
std::string rowText(const CellGrid& grid, int y) {
  std::string out;
  for (int x = 0; x < grid.width(); ++x) {
    const Cell& c = grid.cell(x, y);
    out += c.cluster;
    // A wide cluster in the last column has no space cell after it; the extra step then just ends
    // the loop.
    if (c.width == 2) ++x;
  }
  return out;
}

TEST(PrintText, ClustersFromTheLeft) {
  struct Case {
    int gridWidth;
    int x;
    int width;
    std::string text;
    std::string wantRow;
    int wantUsed;
  };
  // The used count is in columns, not characters. With two columns, "a" takes one and the wide
  // character does not fit; printing stops there, so the "b" is not drawn although it would fit.
  // At column 7 of 8 a wide character still counts as 2. Dropping only the ESC byte leaves "[2J"
  // as plain text, which gives 7 columns.
  const Case cases[] = {
      {8, 0, 8, "abc", "abc     ", 3},
      {8, 2, 3, "abcdef", "  abc   ", 3},
      {8, 0, 8, "e\u0301x", "e\u0301x      ", 2},
      {8, 0, 3, "a\u4E2D", "a\u4E2D     ", 3},
      {8, 0, 2, "a\u4E2Db", "a       ", 1},         // a wide character with one cell left ends printing
      {8, 0, 8, "a\rb\tc\x1b[2Jd", "abc[2Jd ", 7},  // controls take no cell
      {8, 6, 8, "abcd", "      ab", 2},             // cut at the grid's edge
      {8, 7, 4, "\u4E2D", "       \u4E2D", 2},      // first cell inside: drawn, the edge is the renderer's
      {8, 0, 8, "\xff\xfe", "\uFFFD\uFFFD      ", 2},
      {8, 0, 0, "abc", "        ", 0},
  };
  Style style{Color::palette(15), Color::palette(12), 0};
  for (const Case& c : cases) {
    // A new grid for each case, so the blanks in wantRow are cells that printing left alone.
    CellGrid grid(c.gridWidth, 1);
    int used = printText(grid, c.x, 0, c.width, c.text, style, false);
    EXPECT_EQ(used, c.wantUsed) << c.text;
    EXPECT_EQ(rowText(grid, 0), c.wantRow) << c.text;
  }
}

TEST(PrintText, StyleAndWideCells) {
  CellGrid grid(4, 2);
  Style style{Color::palette(11), Color::palette(0), 0};
  // Two columns for the wide character and one for "z".
  EXPECT_EQ(printText(grid, 0, 1, 4, "\u4E2Dz", style, false), 3);
  EXPECT_EQ(grid.cell(0, 1).width, 2);
  EXPECT_EQ(grid.cell(1, 1).cluster, " ");
  // The space cell carries the style too, so the background covers both columns of the wide
  // character.
  EXPECT_EQ(grid.cell(1, 1).style, style);
  EXPECT_EQ(grid.cell(2, 1).cluster, "z");
  // Past the end of the text the style stays the default: printing does not fill the rest of its
  // width.
  EXPECT_EQ(grid.cell(3, 1).style, Style{});
  EXPECT_EQ(grid.cell(0, 0).cluster, " ");  // other rows untouched
  // Rows outside the grid are never written.
  EXPECT_EQ(printText(grid, 0, 2, 4, "x", style, false), 0);
  // The grid has rows 0 and 1, so 2 and -1 lie just outside; both print nothing and report 0
  // columns.
  EXPECT_EQ(printText(grid, 0, -1, 4, "x", style, false), 0);
}

}  // namespace
}  // namespace terminal
