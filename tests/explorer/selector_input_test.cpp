/*
 * Sends key events to a SelectorInput and checks its text, insertion point, change handler calls,
 * scroll start and drawn row. Insertion point and scroll start are byte offsets into the UTF-8
 * text, while widths and cursor positions on the grid are counted in cells. The Keys table works
 * without drawing or focus; the Drawing table redraws after every key, because the scroll start
 * carries over from one draw to the next.
 */
#include "explorer/selector_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The character keys that type `text` (UTF-8), one per code point.
std::vector<KeyEvent> typing(std::u32string_view text) {
  // A combining mark gets a key of its own, so a letter with such a mark arrives as two keys,
  // although the field later moves over and deletes the pair as one.
  std::vector<KeyEvent> keys;
  for (char32_t c : text) keys.push_back(chr(c));
  return keys;
}

std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The change handler is called once for each key that alters the text, and not for moves or for
// deletions with nothing to delete, so a case with an unchanged text expects no calls.
TEST(SelectorInput, Keys) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> setup;  // keys before the recorded ones
    std::vector<KeyEvent> keys;
    std::string text;
    // In bytes: after U+00E9 and U+4E00 it is 2 + 3 = 5.
    size_t cursor;
    std::vector<std::string> calls;  // change handler calls during `keys`
  };
  // In the cases below words end at spaces, not at punctuation. Ctrl-W on "div  p.x  " takes the
  // trailing spaces and then p.x, leaving five bytes; word right from the start of "div  p.x"
  // stops at 5, where the next word begins, and then at the end, 8. With only spaces in the
  // direction of travel nothing moves or is deleted.
  const KeyEvent left = key(kKeyLeft), right = key(kKeyRight), bs = key(kKeyBackspace);
  // clang-format off
  const Case cases[] = {
      {"typing", {}, typing(U"div"), "div", 3, {"d", "di", "div"}},
      {"shift and alt characters insert", {}, {chr(U'A', kModShift), chr(U'x', kModAlt), chr(U'B', kModAlt)}, "AxB", 3,
       {"A", "Ax", "AxB"}},
      {"non-ASCII", {}, typing(U"\u00e9\u4e00"), "\u00e9\u4e00", 5, {"\u00e9", "\u00e9\u4e00"}},
      {"insert in the middle", typing(U"dv"), {left, chr(U'i')}, "div", 2, {"div"}},
      {"moves call nothing", typing(U"a b"),
       {left, right, key(kKeyHome), key(kKeyEnd), key(kKeyLeft, kModAlt), key(kKeyRight, kModAlt),
        key(ctrlKey('B')), key(ctrlKey('F')), key(ctrlKey('A')), key(ctrlKey('E'))},
       "a b", 3, {}},
      {"left at the start", {}, {left, bs, key(kKeyDelete)}, "", 0, {}},
      {"ctrl+left acts as left", typing(U"ab"), {key(kKeyLeft, kModCtrl)}, "ab", 1, {}},
      {"home", typing(U"abc"), {key(kKeyHome)}, "abc", 0, {}},
      {"ctrl-a", typing(U"abc"), {key(ctrlKey('A'))}, "abc", 0, {}},
      {"alt+a", typing(U"abc"), {chr(U'a', kModAlt)}, "abc", 0, {}},
      {"end", typing(U"abc") + std::vector{key(kKeyHome)}, {key(kKeyEnd)}, "abc", 3, {}},
      {"alt+e", typing(U"abc") + std::vector{key(kKeyHome)}, {chr(U'e', kModAlt)}, "abc", 3, {}},
      {"ctrl-e", typing(U"abc") + std::vector{key(kKeyHome)}, {key(ctrlKey('E'))}, "abc", 3, {}},
      {"backspace", typing(U"abc"), {bs}, "ab", 2, {"ab"}},
      {"backspace 127", typing(U"abc"), {key(kKeyBackspace127)}, "ab", 2, {"ab"}},
      {"backspace in the middle", typing(U"abc"), {left, bs}, "ac", 1, {"ac"}},
      {"delete", typing(U"abc") + std::vector{key(kKeyHome)}, {key(kKeyDelete)}, "bc", 0, {"bc"}},
      {"ctrl-d", typing(U"abc") + std::vector{key(kKeyHome)}, {key(ctrlKey('D'))}, "bc", 0, {"bc"}},
      {"delete at the end", typing(U"abc"), {key(kKeyDelete)}, "abc", 3, {}},
      {"ctrl-k", typing(U"abcd") + std::vector{left, left}, {key(ctrlKey('K'))}, "ab", 2, {"ab"}},
      {"ctrl-k at the end", typing(U"ab"), {key(ctrlKey('K'))}, "ab", 2, {}},
      {"ctrl-u", typing(U"abcd") + std::vector{left}, {key(ctrlKey('U'))}, "", 0, {""}},
      {"ctrl-u on empty", {}, {key(ctrlKey('U'))}, "", 0, {}},
      {"ctrl-w", typing(U"a b"), {key(ctrlKey('W'))}, "a ", 2, {"a "}},
      {"ctrl-w takes the spaces too", typing(U"div  p.x  "), {key(ctrlKey('W'))}, "div  ", 5, {"div  "}},
      {"ctrl-w in the middle of a word", typing(U"abc def") + std::vector{left}, {key(ctrlKey('W'))}, "abc f", 4,
       {"abc f"}},
      {"ctrl-w over only spaces", typing(U"   "), {key(ctrlKey('W'))}, "   ", 3, {}},
      {"ctrl-w at the start", typing(U"ab") + std::vector{key(kKeyHome)}, {key(ctrlKey('W'))}, "ab", 0, {}},
      {"word left", typing(U"div  p.x"), {key(kKeyLeft, kModAlt)}, "div  p.x", 5, {}},
      {"alt+b twice", typing(U"div  p.x"), {chr(U'b', kModAlt), chr(U'b', kModAlt)}, "div  p.x", 0, {}},
      {"word left over only spaces", typing(U"  ") , {chr(U'b', kModAlt)}, "  ", 2, {}},
      {"word right", typing(U"div  p.x") + std::vector{key(kKeyHome)}, {key(kKeyRight, kModAlt)}, "div  p.x", 5, {}},
      {"alt+f to the end", typing(U"div  p.x") + std::vector{key(kKeyHome)}, {chr(U'f', kModAlt), chr(U'f', kModAlt)},
       "div  p.x", 8, {}},
      {"word right from spaces", typing(U"a  b c") + std::vector{key(kKeyHome), right}, {chr(U'f', kModAlt)},
       "a  b c", 5, {}},
      {"word right over only spaces", typing(U"a  ") + std::vector{key(kKeyHome), right}, {chr(U'f', kModAlt)},
       "a  ", 1, {}},
      {"words are not split at punctuation", typing(U"a>b.c d") + std::vector{key(kKeyHome)}, {chr(U'f', kModAlt)},
       "a>b.c d", 6, {}},
      {"non-ASCII space is a word character", typing(U"a\u00a0b") , {chr(U'b', kModAlt)}, "a\u00a0b", 0, {}},
      {"combining mark: one left", typing(U"xe\u0301"), {left}, "xe\u0301", 1, {}},
      {"combining mark: one backspace", typing(U"xe\u0301"), {bs}, "x", 1, {"x"}},
      {"combining mark: one delete", typing(U"e\u0301x") + std::vector{key(kKeyHome)}, {key(kKeyDelete)}, "x", 0,
       {"x"}},
      {"keys that do nothing", typing(U"ab"),
       {key(kKeyEnter), key(kKeyEscape), key(kKeyUp), key(kKeyDown), key(kKeyShiftTab), key(kKeyPageUp),
        key(kKeyPageDown), key(kKeyInsert), key(functionKey(1)), key(ctrlKey('Z')), key(ctrlKey('C')),
        key(kKeyCtrlSpace, kModCtrl)},
       "ab", 2, {}},
      {"alt+left is word left, not left", typing(U"ab cd"), {key(kKeyLeft, kModAlt)}, "ab cd", 3, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SelectorInput input("L");
    for (const KeyEvent& k : c.setup) input.onKey(k);
    std::vector<std::string> calls;
    // Set after the setup keys, so calls records just the keys under test.
    input.setChangeHandler([&](const std::string& text) {
      // The handler sees the field after the key: its text is the text given.
      EXPECT_EQ(input.text(), text);
      calls.push_back(text);
    });
    for (const KeyEvent& k : c.keys) input.onKey(k);
    EXPECT_EQ(input.text(), c.text) << c.name;
    EXPECT_EQ(input.cursor(), c.cursor) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

TEST(SelectorInput, BackspaceResetsScrollStartNotBeforeInsertionPoint) {
  SelectorInput input("", false);
  input.focus();
  for (const KeyEvent& k : typing(U"abcdefghij")) input.onKey(k);
  CellGrid grid(4, 1);
  input.draw(grid, Rect{0, 0, 4, 1});
  // Ten characters do not fit in 4 cells, and one cell is kept for the cursor, so h, i and j are
  // shown and the start is 10 - 3 = 7.
  EXPECT_EQ(input.scrollStart(), 7u);
  input.onKey(key(kKeyHome));
  input.draw(grid, Rect{0, 0, 4, 1});
  EXPECT_EQ(input.scrollStart(), 0u);
  // Scroll start 7, insertion point 7: Backspace leaves 6, so scroll start 0.
  input.onKey(key(kKeyEnd));
  input.draw(grid, Rect{0, 0, 4, 1});
  input.onKey(key(kKeyLeft));
  input.onKey(key(kKeyLeft));
  input.onKey(key(kKeyLeft));
  EXPECT_EQ(input.scrollStart(), 7u);
  input.onKey(key(kKeyBackspace));
  EXPECT_EQ(input.cursor(), 6u);
  // No draw lies between Backspace and this check, so the key itself resets the start.
  EXPECT_EQ(input.scrollStart(), 0u);
}

TEST(SelectorInput, Drawing) {
  struct Case {
    const char* name;
    int width;  // the widget's width; label "Sel:" of 4 cells
    std::vector<KeyEvent> keys;
    std::string line;    // the drawn row (grid one cell wider on each side)
    // A wide character has one letter, so its row has fewer letters than cells: DLLLLIIID stands
    // for 11 cells.
    std::string styles;  // F outside, L label, I field
    int cursorX;         // -1: no cursor
    size_t scroll;
  };
  const KeyEvent left = key(kKeyLeft), home = key(kKeyHome), end = key(kKeyEnd);
  // With width 9 the label leaves a field of 5 cells starting at grid column 5. Five characters
  // fit without scrolling and put the cursor at 10, on the frame; a sixth makes the field scroll
  // and keep a cell for the cursor, so cdef is shown from offset 2 with the cursor at 9. A label
  // that fills the widget leaves no field, and the cursor then sits just behind the label.
  const Case cases[] = {
      {"empty", 9, {}, "|Sel:     |", "DLLLLIIIIID", 5, 0},
      {"fits", 9, typing(U"ab"), "|Sel:ab   |", "DLLLLIIIIID", 7, 0},
      {"cursor in the middle", 9, typing(U"abc") + std::vector{left, left}, "|Sel:abc  |", "DLLLLIIIIID", 6, 0},
      {"exactly the field's width: cursor on the frame", 9, typing(U"abcde"), "|Sel:abcde|", "DLLLLIIIIID", 10, 0},
      {"one wider scrolls", 9, typing(U"abcdef"), "|Sel:cdef |", "DLLLLIIIIID", 9, 2},
      {"home shows the start", 9, typing(U"abcdef") + std::vector{home}, "|Sel:abcde|", "DLLLLIIIIID", 5, 0},
      {"left past the shown part", 9, typing(U"abcdefgh") + std::vector{left, left, left, left, left, left},
       "|Sel:cdefg|", "DLLLLIIIIID", 5, 2},
      {"moving right scrolls only as far as needed", 9,
       typing(U"abcdefgh") + std::vector{home, end, home, key(kKeyRight), key(kKeyRight), key(kKeyRight),
                                         key(kKeyRight), key(kKeyRight)},
       "|Sel:bcdef|", "DLLLLIIIIID", 9, 1},
      {"wide characters count two cells", 9, typing(U"\u4e00\u4e01\u4e02"), "|Sel:\u4e01\u4e02 |", "DLLLLIIID", 9,
       3},
      {"a wide cluster cut at the edge is not drawn", 9, typing(U"a\u4e00\u4e01\u4e02") + std::vector{home},
       "|Sel:a\u4e00\u4e01|", "DLLLLIIID", 5, 0},
      {"a wide cluster that does not fit whole leaves a blank", 9,
       typing(U"ab\u4e00\u4e01\u4e02") + std::vector{home}, "|Sel:ab\u4e00 |", "DLLLLIIIID", 5, 0},
      {"square brackets literally", 12, typing(U"a[href]"), "|Sel:a[href] |", "DLLLLIIIIIIIID", 12, 0},
      {"label cut, no field", 3, typing(U"ab"), "|Sel|", "DLLLD", 4, 2},
      {"label exactly fills the row", 4, typing(U"ab"), "|Sel:|", "DLLLLD", 5, 2},
  };
  for (const Case& c : cases) {
    SelectorInput input("Sel:");
    input.focus();
    CellGrid grid(c.width + 2, 1);
    // The frame cells lie just outside the widget's rectangle, so a write past either edge would
    // replace a bar.
    grid.setCell(0, 0, "|", Style{}, 1);
    grid.setCell(c.width + 1, 0, "|", Style{}, 1);
    // As in the explorer, every key is followed by a redraw.
    input.draw(grid, Rect{1, 0, c.width, 1});
    for (const KeyEvent& k : c.keys) {
      input.onKey(k);
      // The scroll start depends on the draws in between: Home brings it back to 0, and from there
      // five moves right need a start of just 1, though End had shown a later part.
      input.draw(grid, Rect{1, 0, c.width, 1});
    }
    EXPECT_EQ(gridLines(grid), (Lines{c.line})) << c.name;
    EXPECT_EQ(gridStyles(grid, testing_support::explorerStyleLetters()), (Lines{c.styles})) << c.name;
    // Must be an ASSERT, since the next check dereferences the optional.
    ASSERT_TRUE(grid.cursor().has_value()) << c.name;
    EXPECT_EQ(*grid.cursor(), (Point{c.cursorX, 0})) << c.name;
    EXPECT_EQ(input.scrollStart(), c.scroll) << c.name;
  }
}

TEST(SelectorInput, NoCursorWithoutFocus) {
  SelectorInput input("Sel:");
  // Keys are taken without the focus; what it decides here is whether a draw sets the grid's
  // cursor.
  input.onKey(chr(U'a'));
  CellGrid grid(10, 1);
  input.draw(grid, Rect{0, 0, 10, 1});
  EXPECT_FALSE(grid.cursor().has_value());
  input.focus();
  input.draw(grid, Rect{0, 0, 10, 1});
  // Column 5 is the label's 4 cells plus one for the typed letter; an optional without a value
  // would compare unequal.
  EXPECT_EQ(grid.cursor(), (Point{5, 0}));
  // Losing and regaining the focus keeps text and insertion point.
  input.blur();
  input.focus();
  EXPECT_EQ(input.text(), "a");
  EXPECT_EQ(input.cursor(), 1u);
}

TEST(SelectorInput, EastAsianSettingWidensAmbiguous) {
  SelectorInput input("", true);
  input.focus();
  input.onKey(chr(U'\u00b1'));
  input.onKey(chr(U'\u00b1'));
  CellGrid grid(3, 1);
  input.draw(grid, Rect{0, 0, 3, 1});
  // Each sign counts two cells with this setting, so both would need 4 cells where there are 3.
  // One is scrolled out; the other covers two cells and leaves the last for the cursor at 2.
  EXPECT_EQ(gridLines(grid), (Lines{"\u00b1 "}));
  EXPECT_EQ(grid.cursor(), (Point{2, 0}));
}

}  // namespace
}  // namespace explorer
