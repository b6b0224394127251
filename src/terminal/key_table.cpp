/*
 * Maps input byte strings to keys with a vector kept sorted by bytes, so that exact lookup and
 * prefix tests both use binary search. buildKeyTable() fills it from a terminal description in
 * order of precedence, because add() ignores a string that is already present. The description's
 * own strings go in first, then derived xterm forms, common forms and paste markers. The control
 * bytes come last, since they must see which strings already begin with them.
 */
#include "terminal/key_table.hpp"

#include <algorithm>
#include <string>

#include "terminal/term_desc.hpp"

namespace terminal {

namespace {

struct NamedKey {
  const char* cap;
  KeyCode code;
};

// The description's plain key strings.
constexpr NamedKey kPlainKeys[] = {
    {"kbs", kKeyBackspace}, {"kich1", kKeyInsert}, {"kdch1", kKeyDelete}, {"khome", kKeyHome},
    {"kend", kKeyEnd},      {"khlp", kKeyHelp},    {"kpp", kKeyPageUp},   {"knp", kKeyPageDown},
    {"kcuu1", kKeyUp},      {"kcud1", kKeyDown},   {"kcuf1", kKeyRight},  {"kcub1", kKeyLeft},
    {"kcbt", kKeyShiftTab}, {"kext", kKeyExit},    {"kclr", kKeyClear},   {"kprt", kKeyPrint},
    {"kcan", kKeyCancel},
};

// The description's modified forms: "kLFT" is Shift-Left, "kLFT5" Ctrl-Left
// (the digit is the xterm modifier parameter).
constexpr NamedKey kModifiedKeys[] = {
    {"kUP", kKeyUp},   {"kDN", kKeyDown},    {"kLFT", kKeyLeft},     {"kRIT", kKeyRight}, {"kHOM", kKeyHome},
    {"kEND", kKeyEnd}, {"kPRV", kKeyPageUp}, {"kNXT", kKeyPageDown}, {"kDC", kKeyDelete}, {"kIC", kKeyInsert},
};

// The keys that get xterm-style modified forms, by their capability.
constexpr NamedKey kXtermModifiable[] = {
    {"kcuf1", kKeyRight},  {"kcub1", kKeyLeft}, {"kcuu1", kKeyUp},     {"kcud1", kKeyDown}, {"kich1", kKeyInsert},
    {"kdch1", kKeyDelete}, {"kpp", kKeyPageUp}, {"knp", kKeyPageDown}, {"khome", kKeyHome}, {"kend", kKeyEnd},
};

struct CommonForm {
  const char* bytes;
  KeyCode code;
};

// Common cursor-key forms for terminals with keypad-transmit mode.
constexpr CommonForm kCommonForms[] = {
    {"\x1b[A", kKeyUp},    {"\x1bOA", kKeyUp},      {"\x1b[B", kKeyDown},    {"\x1bOB", kKeyDown},
    {"\x1b[C", kKeyRight}, {"\x1bOC", kKeyRight},   {"\x1b[D", kKeyLeft},    {"\x1bOD", kKeyLeft},
    {"\x1b[H", kKeyHome},  {"\x1b[1~", kKeyHome},   {"\x1bOH", kKeyHome},    {"\x1b[F", kKeyEnd},
    {"\x1b[4~", kKeyEnd},  {"\x1b[3~", kKeyDelete}, {"\x1b[5~", kKeyPageUp}, {"\x1b[6~", kKeyPageDown},
};

KeyEntry key(KeyCode code, Modifiers mods = 0) {
  KeyEntry e;
  e.code = code;
  e.modifiers = mods;
  return e;
}

// The xterm form of `plain` with modifier parameter m, or "" when `plain`
// has neither form that takes one.
std::string xtermForm(std::string_view plain, int m) {
  std::string ms = std::to_string(m);
  // Tilde form: the parameter goes before the final "~", so "\x1b[3~" with m = 5 becomes
  // "\x1b[3;5~".
  if (plain.size() >= 3 && plain.substr(0, 2) == "\x1b[" && plain.back() == '~') {
    return std::string(plain.substr(0, plain.size() - 1)) + ";" + ms + "~";
  }
  // Letter form: both "\x1b[A" and "\x1bOA" become "\x1b[1;2A" for m = 2, as the form with a
  // parameter starts with "\x1b[" in either case.
  if (plain.size() == 3 && (plain.substr(0, 2) == "\x1b[" || plain.substr(0, 2) == "\x1bO")) {
    return "\x1b[1;" + ms + plain.back();
  }
  return "";
}

}  // namespace

void KeyTable::add(std::string_view bytes, const KeyEntry& entry) {
  if (bytes.empty()) return;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), bytes,
                             [](const auto& e, std::string_view b) { return e.first < b; });
  // Keeping the first entry is what gives the order of calls in buildKeyTable() its meaning.
  if (it != entries_.end() && it->first == bytes) return;
  entries_.insert(it, {std::string(bytes), entry});
}

const KeyEntry* KeyTable::find(std::string_view bytes) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), bytes,
                             [](const auto& e, std::string_view b) { return e.first < b; });
  if (it != entries_.end() && it->first == bytes) return &it->second;
  return nullptr;
}

KeyTable::Match KeyTable::longestPrefixOf(std::string_view input) const {
  Match m;
  // Entries are short: try each length from the longest possible down.
  size_t longest = std::min<size_t>(input.size(), 32);
  // Going from long to short makes the first hit the longest one, so a short entry cannot hide a
  // longer one that starts with it.
  for (size_t n = longest; n > 0; --n) {
    if (const KeyEntry* e = find(input.substr(0, n))) {
      m.entry = *e;
      m.length = n;
      return m;
    }
  }
  return m;
}

bool KeyTable::couldStart(std::string_view input) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), input,
                             [](const auto& e, std::string_view b) { return e.first < b; });
  // Strings that begin with `input` stand together from the lower bound on. An entry equal to
  // `input` sorts first among them and is stepped over, because it is not a proper prefix; the
  // first string without the prefix ends the search.
  for (; it != entries_.end(); ++it) {
    std::string_view s = it->first;
    if (s.substr(0, input.size()) != input) return false;
    if (s.size() > input.size()) return true;
  }
  return false;
}

KeyTable buildKeyTable(const TermDesc& desc) {
  KeyTable t;
  for (const NamedKey& k : kPlainKeys) t.add(desc.get(k.cap), key(k.code));
  // Capabilities the description lacks come back empty, and add() ignores them, so no presence
  // test is needed.
  for (int n = 1; n <= 64; ++n) {
    t.add(desc.get("kf" + std::to_string(n)), key(functionKey(n)));
  }
  for (const NamedKey& k : kModifiedKeys) {
    t.add(desc.get(k.cap), key(k.code, kModShift));
    // The modifier parameter is one more than the modifier bits: "kLFT5" gives 5 - 1 = 4.
    // Parameter 2 is the bare name added above.
    for (int m = 3; m <= 8; ++m) {
      t.add(desc.get(std::string(k.cap) + std::to_string(m)), key(k.code, static_cast<Modifiers>(m - 1)));
    }
  }
  if (desc.xtermModifiers) {
    auto addModified = [&](std::string_view plain, KeyCode code) {
      if (plain.empty()) return;
      // Parameters 2 to 16 give the bit values 1 to 15, which are the non-empty combinations of
      // four modifier bits.
      for (int m = 2; m <= 16; ++m) {
        t.add(xtermForm(plain, m), key(code, static_cast<Modifiers>(m - 1)));
      }
    };
    for (const NamedKey& k : kXtermModifiable) addModified(desc.get(k.cap), k.code);
    for (int n = 1; n <= 12; ++n) addModified(desc.get("kf" + std::to_string(n)), functionKey(n));
  }
  // Added after the description's strings, so these forms fill gaps and never override what the
  // description says.
  if (desc.has("smkx")) {
    for (const CommonForm& f : kCommonForms) t.add(f.bytes, key(f.code));
  }
  KeyEntry pasteStart;
  pasteStart.kind = KeyEntry::Kind::PasteStart;
  t.add(desc.pasteStart(), pasteStart);
  KeyEntry pasteEnd;
  pasteEnd.kind = KeyEntry::Kind::PasteEnd;
  t.add(desc.pasteEnd(), pasteEnd);
  for (int b = 0; b < 0x20; ++b) {
    char c = static_cast<char>(b);
    // A byte that begins a longer string gets no entry of its own, and one the description already
    // names keeps that key: with kbs as "\x08", byte 0x08 stays Backspace.
    if (t.couldStart(std::string_view(&c, 1)) || t.find(std::string_view(&c, 1)) != nullptr) continue;
    // Backspace, Tab, Enter and Escape are keys in their own right. Other control bytes carry
    // Ctrl, so byte 0x01 becomes code 1 with kModCtrl.
    bool plain = b == 0x08 || b == 0x09 || b == 0x0D || b == 0x1B;
    t.add(std::string_view(&c, 1), key(b, plain ? 0 : kModCtrl));
  }
  return t;
}

}  // namespace terminal
