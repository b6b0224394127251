#include "explorer/cells.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "document/parse.hpp"
#include "document/serialize.hpp"

namespace explorer {
namespace {

// Splits `text` into its clusters.
std::vector<std::string> clusters(std::string_view text) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    ClusterInfo c = nextCluster(text, pos, false);
    out.emplace_back(text.substr(pos, c.length));
    pos += c.length;
  }
  return out;
}

TEST(Cells, ClusterBoundaries) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"abc", {"a", "b", "c"}},
      {"a\r\nb", {"a", "\r\n", "b"}},
      {"\r\r\n\n", {"\r", "\r\n", "\n"}},
      {"e\u0301x", {"e\u0301", "x"}},                      // combining acute joins its base
      {"\u0301a", {"\u0301", "a"}},                        // a stray mark is a cluster of its own
      {"a\x1b[31m", {"a", "\x1b", "[", "3", "1", "m"}},    // controls always stand alone
      {"\x1b\u0301", {"\x1b", "\u0301"}},                  // no mark joins a control
      {"\u1100\u1161\u11A8x", {"\u1100\u1161\u11A8", "x"}},  // Hangul L V T
      {"\uAC00\u11A8\u1100", {"\uAC00\u11A8", "\u1100"}},    // LV T, then L
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1FA",
       {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7", "\U0001F1FA"}},  // flags pair up
      {"\U0001F469\u200D\U0001F469\u200D\U0001F467!",
       {"\U0001F469\u200D\U0001F469\u200D\U0001F467", "!"}},  // emoji ZWJ sequence
      {"a\u200D\U0001F469", {"a\u200D", "\U0001F469"}},     // ZWJ after a letter does not join
      {"\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},   // skin tone modifier is Extend
      {"\u0915\u093F", {"\u0915\u093F"}},                   // spacing mark joins
      {"\u0600a", {"\u0600a"}},                             // prepend joins what follows
      {"a\xff\xfe\u0301", {"a", "\xff", "\xfe\u0301"}},     // invalid bytes are U+FFFD each
      {"\xe4\xb8", {"\xe4", "\xb8"}},                       // truncated sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clusters(c.text), c.want) << c.text;
  }
}

TEST(Cells, Widths) {
  struct Case {
    std::string text;
    bool eastAsian;
    int want;
  };
  const Case cases[] = {
      {"hello", false, 5},
      {"e\u0301", false, 1},
      {"\u4E2D\u6587", false, 4},        // Wide
      {"\uFF21", false, 2},              // Fullwidth A
      {"\uFF71", false, 1},              // Halfwidth katakana
      {"\u00B7\u2500", false, 2},        // Ambiguous, setting off
      {"\u00B7\u2500", true, 4},         // Ambiguous, setting on
      {"a\rb\x1b\x7f\u0085", false, 2},  // controls take no cell
      {"\u00AD\u200B\u2060", false, 0},  // format characters
      {"\u0301", false, 0},              // stray combining mark
      {"\u20DD", false, 0},              // enclosing mark
      {"\U0001F600", false, 2},
      {"\U0001F469\u200D\U0001F469\u200D\U0001F467", false, 2},
      {"\U0001F1E9\U0001F1EA", false, 1},  // regional indicators are Neutral
      {"\xff", false, 1},                  // U+FFFD
      {"\xff", true, 2},                   // U+FFFD is Ambiguous
      {"\u1100\u1161", false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textWidth(c.text, c.eastAsian), c.want) << c.text << " eastAsian=" << c.eastAsian;
  }
}

TEST(Cells, PreviousClusterStart) {
  std::string text = "ae\u0301\U0001F1E9\U0001F1EA\r\nz";
  // boundaries: 0 a 1 e+acute 4 flag 12 CRLF 14 z 15
  struct Case {
    size_t pos;
    size_t want;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {4, 1}, {12, 4}, {14, 12}, {15, 14}};
  for (const Case& c : cases) EXPECT_EQ(previousClusterStart(text, c.pos), c.want) << c.pos;
}

TEST(Cells, EastAsianSetting) {
  struct Case {
    std::map<std::string, std::string> env;
    bool want;
  };
  const Case cases[] = {
      {{}, false},
      {{{"LANG", "ja_JP.UTF-8"}}, true},
      {{{"LANG", "ko_KR.utf8"}}, true},
      {{{"LANG", "zh_CN.UTF-8"}}, true},
      {{{"LANG", "zh_TW.Big5"}}, true},
      {{{"LANG", "ja_JP.eucJP"}}, true},
      {{{"LANG", "ja_JP.SJIS"}}, true},
      {{{"LANG", "en_US.GBK"}}, true},  // the character set decides, not the language
      {{{"LANG", "ja_JP.UTF-8@cjk_narrow"}}, false},
      {{{"LANG", "ja_JP.eucJP@cjk_narrow"}}, false},
      {{{"LANG", "ja_JP.eucJP@other"}}, true},
      {{{"LANG", "en_US.UTF-8"}}, false},
      {{{"LANG", "de_DE.ISO-8859-1"}}, false},
      {{{"LANG", "ja_JP"}}, false},
      {{{"LANG", "ja"}}, false},
      {{{"LANG", "C"}}, false},
      {{{"LANG", "POSIX"}}, false},
      {{{"LANG", "big5"}}, true},  // no language part: the whole value is the set
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, false},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "ja_JP.UTF-8"}, {"LANG", "C"}}, true},
      {{{"LC_CTYPE", "en_US.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, false},
      {{{"SIVO_EAST_ASIAN", "1"}, {"LANG", "C"}}, true},
      {{{"SIVO_EAST_ASIAN", "0"}, {"LANG", "ja_JP.UTF-8"}}, false},
      {{{"SIVO_EAST_ASIAN", "yes"}, {"LANG", "ja_JP.UTF-8"}}, false},
      {{{"SIVO_EAST_ASIAN", ""}, {"LANG", "ja_JP.UTF-8"}}, true},
  };
  for (const Case& c : cases) {
    EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    std::string desc;
    for (const auto& [k, v] : c.env) desc += k + "=" + v + " ";
    EXPECT_EQ(eastAsianSetting(env), c.want) << desc;
  }
}

// The row `y` of `grid` as text, with a width-2 cell followed by its space
// cell shown as the cluster alone.
std::string rowText(const terminal::CellGrid& grid, int y) {
  std::string out;
  for (int x = 0; x < grid.width(); ++x) {
    const terminal::Cell& c = grid.cell(x, y);
    out += c.cluster;
    if (c.width == 2) ++x;
  }
  return out;
}

TEST(Cells, PrintText) {
  struct Case {
    int gridWidth;
    int x;
    int width;
    std::string text;
    std::string wantRow;
    int wantUsed;
  };
  const Case cases[] = {
      {8, 0, 8, "abc", "abc     ", 3},
      {8, 2, 3, "abcdef", "  abc   ", 3},
      {8, 0, 8, "e\u0301x", "e\u0301x      ", 2},
      {8, 0, 3, "a\u4E2D", "a\u4E2D     ", 3},
      {8, 0, 2, "a\u4E2Db", "a       ", 1},       // a wide character with one cell left ends printing
      {8, 0, 8, "a\rb\tc\x1b[2Jd", "abc[2Jd ", 7},   // controls take no cell
      {8, 6, 8, "abcd", "      ab", 2},          // cut at the grid's edge
      {8, 7, 4, "\u4E2D", "       \u4E2D", 2},   // first cell inside: drawn, the edge is the renderer's
      {8, 0, 8, "\xff\xfe", "\uFFFD\uFFFD      ", 2},
      {8, 0, 0, "abc", "        ", 0},
  };
  terminal::Style style{terminal::Color::palette(15), terminal::Color::palette(12), 0};
  for (const Case& c : cases) {
    terminal::CellGrid grid(c.gridWidth, 1);
    int used = printText(grid, c.x, 0, c.width, c.text, style, false);
    EXPECT_EQ(used, c.wantUsed) << c.text;
    EXPECT_EQ(rowText(grid, 0), c.wantRow) << c.text;
  }
}

TEST(Cells, PrintTextStyleAndWideCells) {
  terminal::CellGrid grid(4, 2);
  terminal::Style style{terminal::Color::palette(11), terminal::Color::palette(0), 0};
  EXPECT_EQ(printText(grid, 0, 1, 4, "\u4E2Dz", style, false), 3);
  EXPECT_EQ(grid.cell(0, 1).width, 2);
  EXPECT_EQ(grid.cell(1, 1).cluster, " ");
  EXPECT_EQ(grid.cell(1, 1).style, style);
  EXPECT_EQ(grid.cell(2, 1).cluster, "z");
  EXPECT_EQ(grid.cell(3, 1).style, terminal::Style{});
  EXPECT_EQ(grid.cell(0, 0).cluster, " ");  // other rows untouched
  // Rows outside the grid are never written.
  EXPECT_EQ(printText(grid, 0, 2, 4, "x", style, false), 0);
  EXPECT_EQ(printText(grid, 0, -1, 4, "x", style, false), 0);
}

// A document whose text is nothing but escape sequences, serialised and
// printed line by line: no control character may reach a cell.
TEST(Cells, EscapeSequenceDocumentNeverReachesACell) {
  const std::string_view kSequences[] = {
      "\x1b[2J", "\x1b[31;1m", "\x1b]0;title\x07", "\x1b]52;c;eA==\x1b\\", "\x1bP+q544e\x1b\\",
      "\xc2\x9b" "31m", "\x9b" "1m", "\x1b" "c", "\x1b[?1049h", "\x1b(0", "\x0e\x0f", "\r\n\x08\x7f\x05\t",
      "\xc2\x85\xc2\x90\xc2\x9d\xc2\x9f", "\x1b[6n", "&#x1b;[5m&#27;]2;x&#7;&#x9b;0m&#128;&#x85;",
  };
  std::string page = "<title>";
  for (std::string_view s : kSequences) page += s;
  page += "</title><body>";
  for (int i = 0; i < 50; ++i) {
    page += "<p title=\"";
    page += kSequences[i % std::size(kSequences)];
    page += "\">";
    for (std::string_view s : kSequences) page += s;
    page += "<!--";
    page += kSequences[(i + 3) % std::size(kSequences)];
    page += "-->";
  }
  auto doc = document::parseDocument(page);
  ASSERT_TRUE(doc.has_value());
  auto html = document::serializeNode(*doc.value()->root->lastChild());
  ASSERT_TRUE(html.has_value());
  const std::string& text = html.value();
  ASSERT_NE(text.find('\x1b'), std::string::npos);  // the escapes survive serialising

  for (bool eastAsian : {false, true}) {
    terminal::CellGrid grid(60, 1);
    terminal::Style style;
    for (size_t pos = 0; pos < text.size(); pos += 40) {
      printText(grid, 0, 0, 60, std::string_view(text).substr(pos, 200), style, eastAsian);
      for (int x = 0; x < grid.width(); ++x) {
        const std::string& cluster = grid.cell(x, 0).cluster;
        for (size_t i = 0; i < cluster.size();) {
          base::Utf8Char ch = base::decodeUtf8(cluster, i);
          EXPECT_FALSE(ch.codePoint < 0x20 || (ch.codePoint >= 0x7F && ch.codePoint <= 0x9F))
              << "control U+" << std::hex << static_cast<uint32_t>(ch.codePoint) << " in a cell";
          i += ch.length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace explorer
