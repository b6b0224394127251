#include "terminal/key_table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/format_message.hpp"
#include "terminal/term_desc.hpp"

namespace terminal {
namespace {

// The key part of tmux-256color as `infocmp -1 -x` lists it: the standard
// capabilities, then the extended ones, where the modified keys are.
const std::string kStandardPart =
    "tmux-256color|tmux with 256 colors,\n"
    "\tcolors#0x100,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH,\n"
    "\tkDC=\\E[3;2~,\n"
    "\tkEND=\\E[1;2F,\n"
    "\tkHOM=\\E[1;2H,\n"
    "\tkIC=\\E[2;2~,\n"
    "\tkLFT=\\E[1;2D,\n"
    "\tkNXT=\\E[6;2~,\n"
    "\tkPRV=\\E[5;2~,\n"
    "\tkRIT=\\E[1;2C,\n"
    "\tkcub1=\\EOD,\n"
    "\tkcud1=\\EOB,\n"
    "\tkcuf1=\\EOC,\n"
    "\tkcuu1=\\EOA,\n"
    "\tkdch1=\\E[3~,\n"
    "\tkend=\\E[4~,\n"
    "\tkhome=\\E[1~,\n"
    "\tkich1=\\E[2~,\n"
    "\tknp=\\E[6~,\n"
    "\tkpp=\\E[5~,\n"
    "\tsmkx=\\E[?1h\\E=,\n";
const std::string kExtendedPart =
    "\tAX,\n"
    "\tU8#1,\n"
    "\tCs=\\E]12;%p1%s\\007,\n"
    "\tkDC3=\\E[3;3~,\n"
    "\tkDC6=\\E[3;6~,\n"
    "\tkDN=\\E[1;2B,\n"
    "\tkDN5=\\E[1;5B,\n"
    "\tkEND7=\\E[1;7F,\n"
    "\tkHOM3=\\E[1;3H,\n"
    "\tkIC5=\\E[2;5~,\n"
    "\tkLFT3=\\E[1;3D,\n"
    "\tkLFT5=\\E[1;5D,\n"
    "\tkNXT4=\\E[6;4~,\n"
    "\tkPRV7=\\E[5;7~,\n"
    "\tkRIT3=\\E[1;3C,\n"
    "\tkRIT5=\\E[1;5C,\n"
    "\tkUP=\\E[1;2A,\n"
    "\tkUP8=\\E[1;8A,\n";

struct Want {
  std::string bytes;
  KeyCode code;
  Modifiers mods;
};

// The extended names map onto the modified keys: no suffix is Shift, the
// digit m the xterm modifier set m - 1.
const Want kExtendedKeys[] = {
    {"\x1b[1;3D", kKeyLeft, kModAlt},
    {"\x1b[1;3C", kKeyRight, kModAlt},
    {"\x1b[1;5D", kKeyLeft, kModCtrl},
    {"\x1b[1;5C", kKeyRight, kModCtrl},
    {"\x1b[1;2A", kKeyUp, kModShift},
    {"\x1b[1;2B", kKeyDown, kModShift},
    {"\x1b[1;8A", kKeyUp, kModShift | kModAlt | kModCtrl},
    {"\x1b[1;5B", kKeyDown, kModCtrl},
    {"\x1b[1;3H", kKeyHome, kModAlt},
    {"\x1b[1;7F", kKeyEnd, kModAlt | kModCtrl},
    {"\x1b[5;7~", kKeyPageUp, kModAlt | kModCtrl},
    {"\x1b[6;4~", kKeyPageDown, kModShift | kModAlt},
    {"\x1b[2;5~", kKeyInsert, kModCtrl},
    {"\x1b[3;3~", kKeyDelete, kModAlt},
    {"\x1b[3;6~", kKeyDelete, kModShift | kModCtrl},
};

void expectKeys(const KeyTable& t, const Want* begin, const Want* end) {
  for (const Want* w = begin; w != end; ++w) {
    const KeyEntry* e = t.find(w->bytes);
    ASSERT_NE(e, nullptr) << base::quoted(w->bytes);
    EXPECT_EQ(e->kind, KeyEntry::Kind::Key) << base::quoted(w->bytes);
    EXPECT_EQ(e->code, w->code) << base::quoted(w->bytes);
    EXPECT_EQ(e->modifiers, w->mods) << base::quoted(w->bytes);
  }
}

TEST(KeyTable, ExtendedKeysOfAnInfocmpListing) {
  auto desc = parseInfocmp(kStandardPart + kExtendedPart);
  ASSERT_TRUE(desc.has_value()) << desc.error().message;
  KeyTable t = buildKeyTable(desc.value());
  expectKeys(t, std::begin(kExtendedKeys), std::end(kExtendedKeys));
  // kRIT5 in the xterm form: the xterm forms of the other keys come too.
  const Want xtermForms[] = {
      {"\x1b[1;4D", kKeyLeft, kModShift | kModAlt},
      {"\x1b[1;16C", kKeyRight, kModShift | kModAlt | kModCtrl | kModMeta},
      {"\x1b[1;3A", kKeyUp, kModAlt},
  };
  expectKeys(t, std::begin(xtermForms), std::end(xtermForms));
  // The plain keys stay as they were.
  const Want plain[] = {{"\x1bOD", kKeyLeft, 0}, {"\x1b[1~", kKeyHome, 0}, {"\x1b[3~", kKeyDelete, 0}};
  expectKeys(t, std::begin(plain), std::end(plain));
}

// What the listing without its extended part gave: the shifted forms of
// the standard capabilities, and none of the others.
TEST(KeyTable, StandardPartAlone) {
  auto desc = parseInfocmp(kStandardPart);
  ASSERT_TRUE(desc.has_value()) << desc.error().message;
  EXPECT_FALSE(desc.value().xtermModifiers);
  KeyTable t = buildKeyTable(desc.value());
  const Want shifted[] = {{"\x1b[1;2D", kKeyLeft, kModShift}, {"\x1b[3;2~", kKeyDelete, kModShift}};
  expectKeys(t, std::begin(shifted), std::end(shifted));
  for (const std::string bytes : {"\x1b[1;3D", "\x1b[1;5C", "\x1b[1;2A", "\x1b[3;3~"}) {
    EXPECT_EQ(t.find(bytes), nullptr) << base::quoted(bytes);
  }
}

// The extended names are read by name, whatever form their strings take
// (rxvt's Ctrl-arrows are ESC "O" and a lower-case letter).
TEST(KeyTable, ExtendedKeysInOtherForms) {
  auto desc = parseInfocmp(
      "rx|rxvt-like,\n\tkcub1=\\E[D,\n\tkLFT5=\\EOd,\n\tkRIT5=\\EOc,\n\tkLFT3=\\E\\E[D,\n\tkDC5=\\E[3^,\n");
  ASSERT_TRUE(desc.has_value()) << desc.error().message;
  EXPECT_FALSE(desc.value().xtermModifiers);
  KeyTable t = buildKeyTable(desc.value());
  const Want keys[] = {
      {"\x1bOd", kKeyLeft, kModCtrl},
      {"\x1bOc", kKeyRight, kModCtrl},
      {"\x1b\x1b[D", kKeyLeft, kModAlt},
      {"\x1b[3^", kKeyDelete, kModCtrl},
  };
  expectKeys(t, std::begin(keys), std::end(keys));
  EXPECT_EQ(t.find("\x1b[1;5D"), nullptr);
}

}  // namespace
}  // namespace terminal
