// The key decoder over arbitrary input bytes. The first byte picks a built-in
// terminal description, the second the character set and mouse setting;
// after them, each byte L gives the length (L % 16) of the next piece to
// feed, 0 standing for an expired Escape wait. Keys must be well formed and
// nothing may stay pending after a timeout.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"
#include "terminal/key_table.hpp"
#include "terminal/term_desc.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

const terminal::KeyTable& tableFor(size_t index) {
  static std::map<size_t, terminal::KeyTable> tables;
  auto at = tables.find(index);
  if (at != tables.end()) return at->second;
  std::string_view names = terminal::kBuiltinTerms[index].names;
  auto desc = terminal::builtinTermDesc(names.substr(0, names.find('|')));
  check(desc.has_value());
  return tables.emplace(index, terminal::buildKeyTable(*desc)).first->second;
}

void checkEvents(const std::vector<terminal::TermEvent>& events, bool utf8) {
  for (const terminal::TermEvent& e : events) {
    const auto* key = std::get_if<terminal::KeyEvent>(&e);
    if (key == nullptr) continue;
    check(key->modifiers < 16);
    if (key->code == terminal::kKeyCharacter) {
      char32_t c = key->character;
      if (c < 0x80) {
        check(c >= 0x20 && c < 0x7F);
      } else {
        check(utf8 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
      }
    } else {
      check(key->character == 0);
      check(key->code >= 0 && key->code <= terminal::kKeyF64);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const terminal::KeyTable& table = tableFor(data[0] % terminal::kBuiltinTermCount);
  bool utf8 = (data[1] & 1) != 0;
  bool mouse = (data[1] & 2) != 0;
  terminal::KeyDecoder decoder(table, utf8, mouse);
  std::vector<terminal::TermEvent> events;
  size_t pos = 2;
  while (pos < size) {
    size_t len = data[pos++] % 16;
    if (len == 0) {
      decoder.timeout(events);
      check(!decoder.pending());
      continue;
    }
    if (len > size - pos) len = size - pos;
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data) + pos, len), events);
    pos += len;
  }
  decoder.timeout(events);
  check(!decoder.pending());
  checkEvents(events, utf8);
  return 0;
}
