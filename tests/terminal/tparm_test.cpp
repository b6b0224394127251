#include "terminal/tparm.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace terminal {
namespace {

TEST(Tparm, Expand) {
  struct Case {
    std::string cap;
    std::vector<int> args;
    std::string want;
  };
  // An if-else chain on the colour number: below 8 it prints 3 and the number, below 16 it prints
  // 9 and the number less 8, otherwise 38;5;n. So 11 gives 9 then 3, which reads as 93.
  const std::string kSetaf256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  // Operators take their operands from the stack, the left one pushed first. "%i" adds 1 to the
  // first two parameters, so {23, 79} prints 24;80. In the vt52 case 2 and 5 are added to a space,
  // 32, giving 34 and 37, the characters '"' and '%'.
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", {0, 0}, "\x1b[1;1H"},
      {"\x1b[%i%p1%d;%p2%dH", {23, 79}, "\x1b[24;80H"},
      {kSetaf256, {3}, "\x1b[33m"},
      {kSetaf256, {11}, "\x1b[93m"},
      {kSetaf256, {196}, "\x1b[38;5;196m"},
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", {2, 5}, "\x1bY\"%"},  // vt52 cursor addressing
      {"%p1%{10}%/%d%p1%{10}%m%d", {47}, "47"},
      {"%p1%02d|%p1%3d|%p1%x|%p1%X|%p1%o", {10}, "10| 10|a|A|12"},
      {"%p1%-3d", {10}, "3d"},  // "%-" is subtraction; flags need "%:"
      {"%p1%:-3d|", {7}, "7  |"},
      {"%p1%Pa%ga%ga%+%d", {4}, "8"},
      {"%{300}%{7}%*%d", {}, "2100"},
      {"%p1%p2%>%tgt%elt%;", {5, 3}, "gt"},
      {"%p1%p2%>%tgt%elt%;", {3, 5}, "lt"},
      {"%?%p1%t%?%p2%ta%eb%;%ec%;", {1, 0}, "b"},  // nested conditional
      {"%?%p1%t%?%p2%ta%eb%;%ec%;", {0, 1}, "c"},
      {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},  // else-if chain
      {"%p1%!%d%p1%~%d", {0}, "1-1"},
      {"100%%", {}, "100%"},
      {"\x1b[H\x1b[J$<50>", {}, "\x1b[H\x1b[J"},
      {"a$<5*/>b$<2.5>c", {}, "abc"},
      {"$notdelay$<x>", {}, "$notdelay$<x>"},
      // Malformed strings: unknown operators skipped, empty stack is 0.
      {"%d%+%d%z%", {}, "00"},
      {"%p9%p0%d", {1}, "0"},
      // Numbers past int: constants clamp, %i wraps, no overflow.
      {"%{844444444444444444444}%d", {}, "1000000000"},
      {"%{-99999999999}%d", {}, "-1000000000"},
      {"%i%p1%d,%p2%d", {2147483647, -1}, "-2147483648,0"},
      // Widths and precisions past the 63 kept bytes are refused, not padded.
      {"%p1%999999999d|%p1%.99999999x|%p1%64d|%p1%:-63d|", {7}, "d|x|d|7" + std::string(62, ' ') + "|"},
  };
  for (const Case& c : cases) {
    TermOutput out;
    std::initializer_list<int> none{};
    // The length of a braced list is fixed where it is written, so a vector cannot be passed on
    // and each count has its own call. A case may have two arguments at most; the default branch
    // would drop a third.
    switch (c.args.size()) {
      case 0: expandParams(c.cap, none, out); break;
      case 1: expandParams(c.cap, {c.args[0]}, out); break;
      default: expandParams(c.cap, {c.args[0], c.args[1]}, out); break;
    }
    EXPECT_EQ(out.bytes, c.want) << c.cap;
  }
}

// The printf-like conversions: what printf takes is written as printf
// writes it; a malformed one writes nothing and pops nothing, and the text
// from its conversion letter on stands as plain text.
TEST(Tparm, Conversions) {
  struct Case {
    const char* cap;
    const char* want;
  };
  const Case good[] = {
      {"%p1%d", "42"},
      {"%p1%5d|", "   42|"},
      {"%p1%05d", "00042"},
      {"%p1%007d", "0000042"},
      {"%p1%.3d", "042"},
      {"%p1%6.3d|", "   042|"},
      {"%p1%.d", "42"},
      {"%p1%3.d|", " 42|"},
      {"%p1%:-5d|", "42   |"},
      {"%p1%:+d", "+42"},
      {"%p1%: d", " 42"},
      {"%p1%:--+ 4d|", "+42 |"},  // flags repeat
      {"%p1%#x|%p1%#o|%p1%#X", "0x2a|052|0X2A"},
      {"%p1%:-#6x|", "0x2a  |"},
      {"%p1%4s|", "  42|"},
      {"%p1%.1s|", "4|"},
      {"%p1%:-3.1s|", "4  |"},
      {"%p1%:+s", "42"},  // + on s changes nothing
      {"%p1%63d", "                                                             42"},
  };
  const Case bad[] = {
      {"%p1%3..d", "d"},
      {"%p1%.2.5d", "d"},
      {"%p1%1.2.3x", "x"},
      {"%p1%...s", "s"},
      {"%p1%:#d", "d"},
      {"%p1%:#s", "s"},
      {"%p1%05s", "s"},
      {"%p1%0s", "s"},
      {"%p1%64d", "d"},
      {"%p1%.64d", "d"},
      {"%p1%3.1000000000000000000000x", "x"},
      // Nothing popped: the value is still there for the next conversion.
      {"%p1%p2%.1.1d%d", "d7"},
      // Only the malformed one is refused.
      {"%p1%3d|%p1%3..d|%:-3d|", " 42|d|42 |"},
      // Without a conversion letter the text is skipped whole.
      {"%p1%3z|%p1%3.", "|"},
  };
  for (const Case* cases : {std::begin(good), std::begin(bad)}) {
    const Case* end = cases == std::begin(good) ? std::end(good) : std::end(bad);
    for (const Case* c = cases; c != end; ++c) {
      EXPECT_EQ(expandParams(c->cap, {42, 7}), c->want) << c->cap;
    }
  }
}

TEST(Tparm, DelaysBecomePauses) {
  TermOutput out;
  // A byte already in the output shows that offsets count from the start of the buffer: 1 + 3 is
  // 4, and three more bytes make 7.
  out.append("x");
  expandParams("\x1b[H$<50>\x1b[J$<2.5*>", {}, out);
  EXPECT_EQ(out.bytes, "x\x1b[H\x1b[J");
  ASSERT_EQ(out.pauses.size(), 2u);
  EXPECT_EQ(out.pauses[0].offset, 4u);
  EXPECT_EQ(out.pauses[0].ms, 50);
  EXPECT_EQ(out.pauses[1].offset, 7u);
  // 2.5 is rounded up to whole milliseconds.
  EXPECT_EQ(out.pauses[1].ms, 3);
}

}  // namespace
}  // namespace terminal

namespace terminal {
namespace {

// Arbitrary capability strings never crash or hang the expander.
TEST(Tparm, ArbitraryStrings) {
  // A fixed seed gives the same strings on each run, so a failure can be repeated.
  uint32_t seed = 99;
  const std::string alphabet = "%p1p2?te;{}'c'dsxXo:-+*/m&|^=<>AO!~ilPaPgagB$<5>0123456789.#";
  for (int round = 0; round < 2000; ++round) {
    std::string cap;
    int n = static_cast<int>(seed % 24);
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The high bits are used because the low bits of such a generator repeat after a short
      // cycle.
      cap += alphabet[(seed >> 16) % alphabet.size()];
    }
    seed = seed * 1103515245u + 12345u;
    TermOutput out;
    expandParams(cap, {static_cast<int>(seed >> 20), -3}, out);
    // Allows 64 bytes of output for each byte of input. A width that got past the limit of 63
    // would break this bound.
    EXPECT_LE(out.bytes.size(), 64u * cap.size() + 1) << cap;
  }
}

}  // namespace
}  // namespace terminal
