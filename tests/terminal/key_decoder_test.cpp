#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format_message.hpp"
#include "base/utf8.hpp"
#include "terminal/term_desc.hpp"

namespace terminal {
namespace {

std::string keyName(KeyCode code) {
  struct Name {
    KeyCode code;
    const char* name;
  };
  // clang-format off
  static const Name kNames[] = {
      {kKeyBackspace, "BS"}, {kKeyTab, "Tab"}, {kKeyEnter, "Enter"}, {kKeyEscape, "Esc"},
      {kKeyBackspace127, "BS127"}, {kKeyUp, "Up"}, {kKeyDown, "Down"}, {kKeyLeft, "Left"},
      {kKeyRight, "Right"}, {kKeyHome, "Home"}, {kKeyEnd, "End"}, {kKeyPageUp, "PgUp"},
      {kKeyPageDown, "PgDn"}, {kKeyInsert, "Ins"}, {kKeyDelete, "Del"},
      {kKeyShiftTab, "BackTab"}, {kKeyUnknown, "Unknown"},
  };
  // clang-format on
  for (const Name& n : kNames) {
    if (n.code == code) return n.name;
  }
  if (code >= kKeyF1 && code <= kKeyF64) return "F" + std::to_string(code - kKeyF1 + 1);
  if (code < 32) return std::string("^") + static_cast<char>(code + 64);
  return "key" + std::to_string(code);
}

// Events as words: "a", "A-x", "C-^C", "S-Up", "PasteStart".
std::string describe(const std::vector<TermEvent>& events) {
  std::string out;
  for (const TermEvent& e : events) {
    if (!out.empty()) out += ' ';
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
      if (k->has(kModShift)) out += "S-";
      if (k->has(kModAlt)) out += "A-";
      if (k->has(kModCtrl)) out += "C-";
      if (k->has(kModMeta)) out += "M-";
      if (k->code == kKeyCharacter) {
        base::encodeUtf8(k->character, out);
      } else {
        out += keyName(k->code);
      }
    } else if (const auto* p = std::get_if<PasteEvent>(&e)) {
      out += p->mark == PasteEvent::Mark::Start ? "PasteStart" : "PasteEnd";
    } else {
      out += "?";
    }
  }
  return out;
}

// A chunk that stands for the Escape wait expiring at that point.
const std::string kWait;

struct Case {
  std::vector<std::string> chunks;  // fed one by one (kWait: the wait expires)
  bool timeout;                     // then the wait expires
  std::string want;
};

void runCases(const char* term, bool utf8, const std::vector<Case>& cases) {
  auto desc = builtinTermDesc(term);
  ASSERT_TRUE(desc.has_value());
  KeyTable table = buildKeyTable(*desc);
  for (const Case& c : cases) {
    KeyDecoder d(table, utf8, desc->hasMouse());
    std::vector<TermEvent> events;
    std::string shown;
    for (const std::string& chunk : c.chunks) {
      if (chunk.empty()) {
        d.timeout(events);
        shown += "(wait)|";
        continue;
      }
      d.feed(chunk, events);
      shown += chunk + "|";
    }
    if (c.timeout) d.timeout(events);
    EXPECT_EQ(describe(events), c.want) << term << ": " << base::quoted(shown);
    if (c.timeout) {
      EXPECT_FALSE(d.pending()) << base::quoted(shown);
    }
  }
}

TEST(KeyDecoder, Xterm256) {
  runCases("xterm-256color", true,
           {
               {{"ab"}, false, "a b"},
               {{"\x1bOA\x1b[A\x1bOB\x1b[C"}, false, "Up Up Down Right"},
               {{"\x1b[1;5C\x1b[1;2A\x1b[3;5~\x1b[15;2~\x1b[1;3H"},
                false,
                "C-Right S-Up C-Del F17 A-Home"},  // xterm calls Shift-F5 F17
               {{"\x1b[15;7~"}, false, "A-C-F5"},  // not in the description: the xterm form
               {{"\x1b[1;16D"}, false, "S-A-C-M-Left"},
               {{"\x1bOP\x1b[1;2P"}, false, "F1 F13"},  // the description's F13 comes first
               {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1bOH\x1bOF"}, false, "Ins Del PgUp PgDn Home End"},
               {{"\x1b[Z"}, false, "BackTab"},
               {{"\r\t\x08\x7f"}, false, "Enter Tab BS BS127"},
               {{"\x03\x1a\x1c"}, false, "C-^C C-^Z C-^\\"},
               {{std::string("\x00", 1)}, false, "C-^@"},
               // Escape and Alt.
               {{"\x1b"}, false, ""},
               {{"\x1b"}, true, "Esc"},
               {{"\x1bx"}, false, "A-x"},
               {{"\x1b", "x"}, false, "A-x"},  // ESC then a key within the wait
               {{"\x1b\x1b"}, true, "Esc"},
               {{"\x1b\x1b[A"}, false, "A-Up"},
               {{"\x1b\x03"}, false, "A-C-^C"},
               {{"\x1b["}, true, "A-["},
               {{"\x1b[1;5"}, true, "A-[ 1 ; 5"},
               {{"\x1b[1;", "5C"}, false, "C-Right"},  // a string split over two reads
               // UTF-8 characters.
               {{"\xc3\xa9\xe4\xb8\xad"}, false, "\xc3\xa9 \xe4\xb8\xad"},
               {{"\xe4", "\xb8", "\xad"}, false, "\xe4\xb8\xad"},
               // An incomplete character waits for the rest however long it takes;
               // the Escape wait is not its limit.
               {{"\xe4\xb8"}, true, ""},
               {{"\xe4", kWait, "\xb8\xad"}, false, "\xe4\xb8\xad"},
               {{"\xf0\x9f", kWait, kWait, "\x98", kWait, "\x80"}, false, "\xf0\x9f\x98\x80"},
               {{"\x1b", "\xc3", kWait, "\xa9"}, false, "A-\xc3\xa9"},  // ESC then a split character: Alt
               {{"\x1b", kWait, "\xc3", kWait, "\xa9"}, false, "Esc \xc3\xa9"},
               {{"\xe4", kWait, "x"}, false, "x"},  // what follows breaks it: dropped
               {{"\xe4\xb8", kWait, "\x1b[A"}, false, "Up"},
               {{"\xe0\x80x"}, false, "x"},     // no character can start so: dropped at once
               {{"\xffx\xc3("}, false, "x ("},  // invalid sequences give no event
               {{"\xc0\xaf"}, false, ""},
               {{"\x1b\xc3\xa9"}, false, "A-\xc3\xa9"},
               // Bracketed paste markers and mouse reports.
               {{"\x1b[200~hi\x1b[201~"}, false, "PasteStart h i PasteEnd"},
               {{"\x1b[M !!x"}, false, "x"},
               {{"\x1b[<0;12;3Mx"}, false, "x"},
               {{"\x1b[<0;12"}, false, ""},
           });
}

TEST(KeyDecoder, AsciiTerminal) {
  runCases("xterm", false,
           {
               {{"\xc3\xa9z"}, false, "z"},
               {{"\x1b[A"}, false, "Up"},
           });
}

TEST(KeyDecoder, Vt100) {
  runCases("vt100", true,
           {
               {{"\x08\x7f"}, false, "BS BS127"},                          // kbs is ^H
               {{"\x1bOA\x1b[A\x1b[1~\x1b[4~"}, false, "Up Up Home End"},  // common forms (smkx)
               {{"\x1b[1;5C"}, false, "Unknown"},  // no xterm modifiers: a key that does nothing
               {{"\x1bOP"}, false, "F1"},
           });
}

// Complete control sequences that the key table lacks are one key that does
// nothing; what the table knows, a lone ESC and ESC with a character decode
// as always.
TEST(KeyDecoder, UnknownSequences) {
  // Sequences no description has.
  const std::vector<Case> anywhere = {
      {{"\x1b[?1;2c"}, false, "Unknown"},  // a terminal's answer, with a private marker
      {{"\x1b[1 q"}, false, "Unknown"},    // an intermediate byte
      {{"\x1b[9;9", "9z"}, false, "Unknown"},
      {{"\x1bO2z"}, false, "Unknown"},  // SS3 with a parameter
      {{"\x1b\x1b[9z"}, false, "A-Unknown"},
      {{"\x1b[9zx"}, false, "Unknown x"},
      {{"\x1b[[Z"}, false, "Unknown"},
      {{"\x1b[9;9", kWait}, false, "A-[ 9 ; 9"},  // cut short by the wait: as it stands
      {{"\x1b[1\x01"}, false, "A-[ 1 C-^A"},      // not a control sequence
      {{"\x1b[", kWait}, false, "A-["},
      {{"\x1b["}, false, ""},
      {{"\x1bO"}, true, "A-O"},
      {{"\x1bo"}, false, "A-o"},
      {{"\x1b"}, true, "Esc"},
      {{"\x1b[" + std::string(3, '1') + std::string(37, ';') + "C"},
       false,
       "A-[ 1 1 1" +
           [] {
             std::string rest;
             for (int i = 0; i < 37; ++i) rest += " ;";
             return rest;
           }() +
           " C"},  // longer than any key: no sequence
  };
  // Modified arrows, as terminals send them to descriptions without those forms.
  const std::vector<Case> arrows = {
      {{"\x1b[1;5C"}, false, "Unknown"},    {{"\x1b[1;", "5C"}, false, "Unknown"},
      {{"\x1b[1;2Dx"}, false, "Unknown x"}, {{"\x1b\x1b[1;3A"}, false, "A-Unknown"},
      {{"\x1bO5C"}, false, "Unknown"},
  };
  for (const char* term : {"vt100", "screen", "linux", "st-256color", "xterm-256color"}) {
    SCOPED_TRACE(term);
    runCases(term, true, anywhere);
  }
  for (const char* term : {"vt100", "linux"}) {
    SCOPED_TRACE(term);
    runCases(term, true, arrows);
  }
  runCases("linux", true, {{{"\x1b[[A\x1b[[E\x1b[A"}, false, "F1 F5 Up"}});
  runCases("screen", true, {{{"\x1b[Z\x1bOA\x1b[3~"}, false, "BackTab Up Del"}});
  // screen's built-in entry has the modified keys in the xterm forms that
  // tmux and screen pass on; the SS3 form with a parameter is still unknown.
  for (const char* term : {"screen", "screen-256color"}) {
    SCOPED_TRACE(term);
    runCases(term, true,
             {{{"\x1b[1;3D\x1b[1;3C\x1b[1;5D\x1b[1;2A\x1b[3;5~\x1b[1;5"},
               true,
               "A-Left A-Right C-Left S-Up C-Del A-[ 1 ; 5"},
              {{"\x1bO5C"}, false, "Unknown"}});
  }
  runCases("st-256color", true, {{{"\x1b[Z\x1b[1;5C"}, false, "Unknown C-Right"}});
}

TEST(KeyTable, ControlBytes) {
  auto desc = builtinTermDesc("xterm-256color");
  ASSERT_TRUE(desc.has_value());
  KeyTable t = buildKeyTable(*desc);
  // ESC begins other strings and gets no entry of its own.
  EXPECT_EQ(t.find("\x1b"), nullptr);
  struct Case {
    std::string bytes;
    KeyCode code;
    Modifiers mods;
  };
  const Case cases[] = {
      {std::string("\x00", 1), 0, kModCtrl},
      {"\x01", 1, kModCtrl},
      {"\x08", 8, 0},
      {"\x09", 9, 0},
      {"\x0d", 13, 0},
      {"\x1f", 31, kModCtrl},
      {"\x1b[1;5A", kKeyUp, kModCtrl},
      {"\x1b[6;3~", kKeyPageDown, kModAlt},
  };
  for (const Case& c : cases) {
    const KeyEntry* e = t.find(c.bytes);
    ASSERT_NE(e, nullptr) << base::quoted(c.bytes);
    EXPECT_EQ(e->code, c.code) << base::quoted(c.bytes);
    EXPECT_EQ(e->modifiers, c.mods) << base::quoted(c.bytes);
  }
}

}  // namespace
}  // namespace terminal

namespace terminal {
namespace {

// Arbitrary bytes never crash the decoder, and the wait always empties it.
TEST(KeyDecoder, ArbitraryBytes) {
  auto desc = builtinTermDesc("xterm-256color");
  ASSERT_TRUE(desc.has_value());
  KeyTable table = buildKeyTable(*desc);
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<unsigned char>(seed >> 16);
  };
  for (bool utf8 : {true, false}) {
    KeyDecoder d(table, utf8, true);
    std::vector<TermEvent> events;
    for (int round = 0; round < 500; ++round) {
      std::string chunk;
      int n = next() % 16;
      for (int i = 0; i < n; ++i) {
        unsigned char b = next();
        // favour the bytes that start and continue key strings
        if (b % 3 == 0) b = "\x1b[O;1~\xc3\xa9<M"[b % 11];
        chunk += static_cast<char>(b);
      }
      d.feed(chunk, events);
      if (round % 7 == 0) d.timeout(events);
    }
    d.timeout(events);
    EXPECT_FALSE(d.pending());
  }
}

}  // namespace
}  // namespace terminal
