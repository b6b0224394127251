/*
 * Checks how terminal descriptions are obtained and read, from three sources: infocmp text parsed
 * in place, the built-in set, and a TermDescSet search that can go on to run infocmp. Apart from
 * the last test, the cases need no installed terminal database, because they use literal text,
 * built-in names or an environment whose PATH leads nowhere. Fallible calls are asserted to have a
 * value before that value is read, so a failed lookup ends the test with its message.
 */
#include "terminal/term_desc.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "support/env_of.hpp"

namespace terminal {
namespace {

using testing_support::envOf;

// One listing covers the syntax the parser has to handle: a comment line, the name line, flags,
// numbers in decimal and hex, strings with escapes, and a cancelled capability. The C++ literal
// doubles each backslash, so \\E here reaches the parser as \E.
TEST(TermDesc, ParseInfocmpListing) {
  const char* listing =
      "#\tReconstructed via infocmp from file: /x/y\n"
      "myterm|my-alias|My Terminal,\n"
      "\tam,\n"
      "\tXT,\n"
      "\tcolors#0x100,\n"
      "\tcols#132,\n"
      "\tlines#50,\n"
      "\tclear=\\E[H\\E[2J$<50>,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH,\n"
      "\tkbs=^?,\n"
      "\tkf1=^[OP,\n"
      "\tsetaf=\\E[3%p1%dm,\n"
      "\tacsc=``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~,\n"
      "\tsmacs=\\E(0,\n"
      "\tesc=\\\\\\,\\:\\^\\s\\0\\177\\n,\n"
      "\tkmous@,\n";
  auto r = parseInfocmp(listing);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  const TermDesc& d = r.value();
  EXPECT_EQ(d.name, "myterm");
  // The last field of the name line, "My Terminal", is the long description and must not turn up
  // among the aliases.
  EXPECT_EQ(d.aliases, std::vector<std::string>{"my-alias"});
  EXPECT_EQ(d.columns, 132);
  EXPECT_EQ(d.lines, 50);
  // The listing gives colors#0x100, so the number has to be read as hex: 0x100 is 256.
  EXPECT_EQ(d.colors, 256);
  EXPECT_TRUE(d.autoMargin);
  EXPECT_TRUE(d.xtermModifiers);
  // Both \E and ^[ become the escape byte, while the delay mark $<50> stays in the stored string.
  EXPECT_EQ(d.get("clear"), "\x1b[H\x1b[2J$<50>");
  EXPECT_EQ(d.get("kbs"), "\x7f");
  EXPECT_EQ(d.get("kf1"), "\x1bOP");
  EXPECT_EQ(d.get("smacs"), "\x1b(0");
  // \0 stands for byte 0x80, since a terminfo string can't hold a NUL, \s is a space and \177 is
  // octal for 0x7f. The escaped comma must not end the capability.
  EXPECT_EQ(d.get("esc"), std::string("\\,:^ \x80\x7f\n"));
  // kmous@ cancels the capability, so it must count as absent rather than as an empty mouse
  // string.
  EXPECT_FALSE(d.hasMouse());
  EXPECT_EQ(d.pasteOff(), "");
}

// A colour count is kept only when setaf is present and the count is high enough: 8 stays 8, but 4
// becomes 0, and 256 without setaf becomes 0 too.
TEST(TermDesc, FewColoursMeanNone) {
  struct Case {
    const char* listing;
    int colors;
  };
  const Case cases[] = {
      {"t|x,\n\tcolors#8,\n\tsetaf=\\E[3%p1%dm,\n", 8},
      {"t|x,\n\tcolors#4,\n\tsetaf=\\E[3%p1%dm,\n", 0},
      {"t|x,\n\tcolors#256,\n", 0},  // no setaf
      {"t|x,\n", 0},
  };
  for (const Case& c : cases) {
    auto r = parseInfocmp(c.listing);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r.value().colors, c.colors) << c.listing;
  }
}

// Every name and alias of the built-in set is found and usable.
TEST(TermDesc, BuiltinSet) {
  // clang-format off
  const char* names[] = {
      "aixterm", "alacritty", "ansi", "beterm", "cygwin", "dtterm", "eterm", "eterm-color",
      "foot", "gnome", "gnome-256color", "hpterm", "X-hpterm", "konsole", "konsole-256color",
      "kterm", "linux", "pcansi", "rxvt", "rxvt-256color", "rxvt-88color", "rxvt-unicode",
      "rxvt-unicode-256color", "screen", "screen-256color", "st", "st-256color", "sun", "sun1",
      "sun2", "sun-color", "termite", "tmux", "vt100", "vt100-am", "vt102", "vt220", "vt200",
      "vt320", "vt300", "vt400", "vt400-24", "dec-vt400", "vt420", "vt52", "wy50", "wyse50",
      "wy60", "wyse60", "wy99-ansi", "wy99a-ansi", "xfce", "xterm", "xterm-debian",
      "xterm-88color", "xterm-256color", "xterm-direct", "xterm-truecolor", "xterm-kitty",
      "xterm-termite"};
  // clang-format on
  for (const char* name : names) {
    auto d = builtinTermDesc(name);
    ASSERT_TRUE(d.has_value()) << name;
    EXPECT_TRUE(d->has("cup")) << name;
  }
  // An unknown or empty name gives no value instead of some default description.
  EXPECT_FALSE(builtinTermDesc("no-such-term").has_value());
  EXPECT_FALSE(builtinTermDesc("").has_value());
}

TEST(TermDesc, BuiltinData) {
  struct Case {
    const char* name;
    int colors;
    bool mouse;
    bool xtermModifiers;
    const char* smcup;
  };
  // The rxvt smcup literal is split after \x1b because a hex escape takes every hex digit that
  // follows, so \x1b7 would be read as one character. An empty smcup means the description has
  // none.
  const Case cases[] = {
      {"xterm-256color", 256, true, true, "\x1b[?1049h\x1b[22;0;0t"},
      {"xterm", 8, true, true, "\x1b[?1049h\x1b[22;0;0t"},
      {"vt100", 0, false, false, ""},
      {"linux", 8, true, false, ""},
      {"rxvt-88color", 88, true, false,
       "\x1b"
       "7\x1b[?47h"},
      {"xterm-direct", 16777216, true, true, "\x1b[?1049h\x1b[22;0;0t"},
  };
  for (const Case& c : cases) {
    auto d = builtinTermDesc(c.name);
    ASSERT_TRUE(d.has_value()) << c.name;
    EXPECT_EQ(d->colors, c.colors) << c.name;
    EXPECT_EQ(d->hasMouse(), c.mouse) << c.name;
    EXPECT_EQ(d->xtermModifiers, c.xtermModifiers) << c.name;
    EXPECT_EQ(d->get("smcup"), c.smcup) << c.name;
  }
}

TEST(TermDesc, ColourNameFallbacks) {
  struct Case {
    const char* term;
    const char* foundAs;  // the name of the description found
    int colors;
  };
  const Case cases[] = {
      {"xterm-truecolor", "xterm-direct", 16777216},  // an alias of its own
      {"konsole-truecolor", "konsole-256color", 256}, {"kterm-truecolor", "kterm", 8},
      {"eterm-256color", "eterm-256color", 256},  // eterm-color with 256 colours
      {"sun-256color", "sun-256color", 256},          {"rxvt-unicode-256color", "rxvt-unicode-256color", 256},
      {"xfce-256color", "xfce-256color", 256},  // no -88color or -color: not found in the set
  };
  // An empty search path: any lookup that reaches infocmp fails.
  auto env = envOf({{"PATH", "/nonexistent"}});
  // One set serves all the cases, so an earlier lookup must not change the result of a later one.
  TermDescSet set;
  for (const Case& c : cases) {
    auto r = set.find(c.term, env);
    // The view makes this compare text; == on two const char* would compare addresses. This case
    // has to fail, and reaching the infocmp error shows that no built-in description was chosen
    // first.
    if (std::string_view(c.term) == "xfce-256color") {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, "cannot run infocmp: not found in the search path");
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.term << ": " << r.error().message;
    EXPECT_EQ(r.value().name, c.foundAs) << c.term;
    EXPECT_EQ(r.value().colors, c.colors) << c.term;
  }
  auto upgraded = set.find("eterm-256color", env);
  ASSERT_TRUE(upgraded.has_value());
  EXPECT_EQ(upgraded.value().get("op"), "\x1b[39;49m");
  // The upgraded setaf has three branches: colour 3 gives ESC[33m, colour 10 gives ESC[92m (10 - 8
  // = 2), and colour 200 gives ESC[38;5;200m.
  EXPECT_EQ(upgraded.value().get("setaf"), "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m");
}

// Without a terminal type nothing is looked up, and the message says which
// of the two it is; the built-in set and the database are never asked.
TEST(TermDesc, NoTerminalType) {
  struct Case {
    std::map<std::string, std::string> vars;
    const char* message;
  };
  const Case cases[] = {
      {{{"PATH", "/nonexistent"}}, "TERM is not set"},
      {{{"PATH", "/nonexistent"}, {"TERM", ""}}, "TERM is empty"},
  };
  for (const Case& c : cases) {
    TermDescSet set;
    // The empty name is the same in both cases, so only the TERM entry in the environment can
    // decide which message comes back.
    auto r = set.find("", envOf(c.vars));
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

// These run the system's infocmp, when it is installed.
TEST(TermDesc, SystemDatabase) {
  auto path = std::getenv("PATH");
  // getenv returns null when PATH is unset, and a std::string must not be built from null, hence
  // the empty string instead.
  auto env = envOf({{"PATH", path ? path : ""}});
  auto probe = runInfocmp("dumb", path ? path : "");
  // The probe asks for an entry that is used again below, so a missing program or a missing "dumb"
  // entry skips the test instead of failing it.
  if (!probe.has_value()) GTEST_SKIP() << "no infocmp: " << probe.error().message;
  TermDescSet set;
  auto r = set.find("xterm-1002", env);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_TRUE(r.value().has("cup"));
  EXPECT_EQ(r.value().colors, 8);

  // The probe has already read this entry, so the error here comes from what the description
  // lacks, not from running infocmp.
  auto dumb = set.find("dumb", env);
  ASSERT_FALSE(dumb.has_value());
  EXPECT_EQ(dumb.error().message, "terminal not cursor addressable");

  auto unknown = set.find("no-such-terminal-type", env);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "infocmp -1 -x \"no-such-terminal-type\": exit status 1");

  // The extended capabilities are read too: tmux-256color (not built in)
  // has its modified keys only among them.
  auto tmux = set.find("tmux-256color", env);
  // Not every system has this entry, so its absence is accepted. In the key strings the number
  // after the semicolon is 1 plus the modifier bits: 3 is Alt (1 + 2) and 5 is Ctrl (1 + 4).
  if (tmux.has_value()) {
    EXPECT_EQ(tmux.value().get("kLFT3"), "\x1b[1;3D");
    EXPECT_EQ(tmux.value().get("kRIT5"), "\x1b[1;5C");
    EXPECT_TRUE(tmux.value().xtermModifiers);
  }

  // The name is one argument: no shell sees it.
  auto odd = set.find("x; touch /tmp/sivo-should-not-exist", env);
  ASSERT_FALSE(odd.has_value());
  // A shell would have split the name at the semicolon and created this file. The check relies on
  // the file not being there before the test starts.
  EXPECT_NE(access("/tmp/sivo-should-not-exist", F_OK), 0);
}

}  // namespace
}  // namespace terminal
