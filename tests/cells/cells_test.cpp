#include "cells/cells.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/env_of.hpp"

namespace cells {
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
      {"e\u0301x", {"e\u0301", "x"}},                        // combining acute joins its base
      {"\u0301a", {"\u0301", "a"}},                          // a stray mark is a cluster of its own
      {"a\x1b[31m", {"a", "\x1b", "[", "3", "1", "m"}},      // controls always stand alone
      {"\x1b\u0301", {"\x1b", "\u0301"}},                    // no mark joins a control
      {"\u1100\u1161\u11A8x", {"\u1100\u1161\u11A8", "x"}},  // Hangul L V T
      {"\uAC00\u11A8\u1100", {"\uAC00\u11A8", "\u1100"}},    // LV T, then L
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1FA",
       {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7", "\U0001F1FA"}},  // flags pair up
      {"\U0001F469\u200D\U0001F469\u200D\U0001F467!",
       {"\U0001F469\u200D\U0001F469\u200D\U0001F467", "!"}},  // emoji ZWJ sequence
      {"a\u200D\U0001F469", {"a\u200D", "\U0001F469"}},       // ZWJ after a letter does not join
      {"\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},     // skin tone modifier is Extend
      {"\u0915\u093F", {"\u0915\u093F"}},                     // spacing mark joins
      {"\u0600a", {"\u0600a"}},                               // prepend joins what follows
      {"a\xff\xfe\u0301", {"a", "\xff", "\xfe\u0301"}},       // invalid bytes are U+FFFD each
      {"\xe4\xb8", {"\xe4", "\xb8"}},                         // truncated sequence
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
    base::EnvLookup env = testing_support::envOf(c.env);
    std::string desc;
    for (const auto& [k, v] : c.env) desc += k + "=" + v + " ";
    EXPECT_EQ(eastAsianSetting(env), c.want) << desc;
  }
}

}  // namespace
}  // namespace cells
