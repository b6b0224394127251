#include "explorer/explorer_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer/colors.hpp"
#include "support/grid_lines.hpp"
#include "support/key_events.hpp"

namespace explorer {
namespace {

using testing_support::chr;
using testing_support::gridLines;
using testing_support::gridStyles;
using testing_support::key;
using testing_support::Lines;
using namespace terminal;

ExplorerScreen makeScreen(std::string_view text) {
  ResultPane pane;
  pane.replaceText(text);
  return ExplorerScreen(SelectorInput("Enter a CSS Selector"), std::move(pane));
}

Lines drawAt(ExplorerScreen& screen, CellGrid& grid) {
  screen.draw(grid);
  return gridLines(grid);
}

TEST(ExplorerScreen, StartScreen) {
  ExplorerScreen screen = makeScreen("<p>one</p>\n<p>two</p>");
  CellGrid grid(26, 6);
  EXPECT_EQ(drawAt(screen, grid), (Lines{
                                      "┌────────────────────────┐",
                                      "│Enter a CSS Selector    │",
                                      "├────────────────────────┤",
                                      "│<p>one</p>              │",
                                      "│<p>two</p>              │",
                                      "└────────────────────────┘",
                                  }));
  EXPECT_EQ(gridStyles(grid, testing_support::explorerStyleLetters()), (Lines{
                                                                           "WWWWWWWWWWWWWWWWWWWWWWWWWW",
                                                                           "WLLLLLLLLLLLLLLLLLLLLIIIIW",
                                                                           "WWWWWWWWWWWWWWWWWWWWWWWWWW",
                                                                           "WWWWWWWWWWWBBBBBBBBBBBBBBW",
                                                                           "WWWWWWWWWWWBBBBBBBBBBBBBBW",
                                                                           "WWWWWWWWWWWWWWWWWWWWWWWWWW",
                                                                       }));
  // The field area starts right after the label; the cursor is on its first cell.
  EXPECT_EQ(grid.cursor(), (Point{21, 1}));
  EXPECT_EQ(screen.focus(), Focus::Input);
}

TEST(ExplorerScreen, LayoutForEverySize) {
  struct Case {
    int width;
    int height;
    Lines want;
  };
  const Case cases[] = {
      {6, 6, {"┌────┐", "│Ente│", "├────┤", "│abcd│", "│cd  │", "└────┘"}},
      {6, 5, {"┌────┐", "│Ente│", "├────┤", "│abcd│", "└────┘"}},
      // Three or four rows: only the field and its own frame.
      {6, 4, {"┌────┐", "│Ente│", "└────┘", "      "}},
      {6, 3, {"┌────┐", "│Ente│", "└────┘"}},
      // Lower than three rows: the frame cells outside are skipped.
      {6, 2, {"┌────┐", "│Ente│"}},
      {6, 1, {"┌────┐"}},
      // Three columns: one cell for each widget.
      {3, 5, {"┌─┐", "│E│", "├─┤", "│a│", "└─┘"}},
      // Narrower than three columns: nothing is drawn.
      {2, 5, {"  ", "  ", "  ", "  ", "  "}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    ExplorerScreen screen = makeScreen("abcd\ncd");
    CellGrid grid(c.width, c.height);
    EXPECT_EQ(drawAt(screen, grid), c.want) << c.width << "x" << c.height;
  }
}

TEST(ExplorerScreen, JunctionsSurviveRedrawsAndResizes) {
  ExplorerScreen screen = makeScreen("x");
  CellGrid grid(5, 5);
  Lines first = drawAt(screen, grid);
  EXPECT_EQ(drawAt(screen, grid), first);  // joining is a union: nothing changes
  // A resize clears the screen before drawing, so the smaller layout gets
  // its own corners.
  grid.resize(5, 4);
  grid.clear();
  EXPECT_EQ(drawAt(screen, grid), (Lines{"┌───┐", "│Ent│", "└───┘", "     "}));
  grid.resize(5, 6);
  grid.clear();
  EXPECT_EQ(drawAt(screen, grid), (Lines{"┌───┐", "│Ent│", "├───┤", "│x  │", "│   │", "└───┘"}));
}

TEST(ExplorerScreen, JunctionRule) {
  struct Case {
    std::string have;
    char32_t frame;
    std::string want;
  };
  const Case cases[] = {
      {" ", U'─', "─"}, {"─", U'─', "─"},           {"└", U'┌', "├"}, {"┘", U'┐', "┤"},
      {"─", U'│', "┼"}, {"─", U'┌', "┬"},           {"┴", U'┬', "┼"}, {"│", U'└', "├"},
      {"a", U'─', "─"}, {"\u4e00", U'─', "\u4e00"},  // not a box character: the higher code point
  };
  for (const Case& c : cases) {
    CellGrid grid(1, 1);
    grid.setCell(0, 0, c.have, Style{}, 1);
    putFrameCell(grid, 0, 0, c.frame);
    EXPECT_EQ(grid.cell(0, 0).cluster, c.want) << c.have;
    EXPECT_EQ(grid.cell(0, 0).style, kFrameStyle) << c.have;
  }
  CellGrid grid(1, 1);
  putFrameCell(grid, 5, 5, U'─');  // outside: skipped
}

TEST(ExplorerScreen, FocusAndKeyDelivery) {
  ExplorerScreen screen = makeScreen("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  CellGrid grid(30, 6);
  screen.draw(grid);
  screen.deliverKey(chr(U'j'));
  EXPECT_EQ(screen.input().text(), "j");
  screen.toggleFocus();
  EXPECT_EQ(screen.focus(), Focus::Pane);
  EXPECT_FALSE(screen.input().focused());
  EXPECT_TRUE(screen.pane().focused());
  screen.draw(grid);
  EXPECT_FALSE(grid.cursor().has_value());  // ResultPane shows no cursor
  screen.deliverKey(chr(U'j'));
  screen.deliverKey(key(kKeyDown));
  screen.draw(grid);
  EXPECT_EQ(screen.pane().firstRow(), 2);
  EXPECT_EQ(screen.input().text(), "j");
  EXPECT_EQ(gridLines(grid)[3], "│2                           │");
  // On a four-row terminal the pane is not drawn: its keys are dropped.
  CellGrid low(30, 4);
  screen.draw(low);
  screen.deliverKey(key(kKeyDown));
  screen.draw(grid);
  EXPECT_EQ(screen.pane().firstRow(), 2);
  screen.toggleFocus();
  screen.draw(grid);
  EXPECT_EQ(grid.cursor(), (Point{22, 1}));
}

TEST(ExplorerScreen, NarrowRowCutsTheLabel) {
  ExplorerScreen screen = makeScreen("");
  CellGrid grid(12, 5);
  EXPECT_EQ(drawAt(screen, grid)[1], "│Enter a CS│");
  EXPECT_EQ(grid.cursor(), (Point{11, 1}));  // on the right frame line
}

}  // namespace
}  // namespace explorer
