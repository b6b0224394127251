#pragma once
// The key table: input byte strings and the keys they stand for, built once
// at start from the terminal description.

#include <string>
#include <string_view>
#include <vector>

#include "terminal/events.hpp"

namespace terminal {

class TermDesc;

// What one byte string of the table stands for.
struct KeyEntry {
  enum class Kind : uint8_t { Key, PasteStart, PasteEnd };
  Kind kind = Kind::Key;
  KeyCode code = 0;
  Modifiers modifiers = 0;
};

// Byte strings mapped to keys. The first entry added for a string wins.
class KeyTable {
 public:
  // Adds `bytes` unless it is empty or already in the table.
  void add(std::string_view bytes, const KeyEntry& entry);

  // The longest string of the table that `input` begins with: its entry and
  // length; length 0 when there is none.
  struct Match {
    KeyEntry entry;
    size_t length = 0;
  };
  Match longestPrefixOf(std::string_view input) const;

  // Whether `input` is a proper prefix of some string of the table (more
  // bytes could still complete a string).
  bool couldStart(std::string_view input) const;

  // The entry for exactly `bytes`, or nullptr.
  const KeyEntry* find(std::string_view bytes) const;

  size_t size() const { return entries_.size(); }

 private:
  // Kept sorted by bytes.
  std::vector<std::pair<std::string, KeyEntry>> entries_;
};

// Builds the key table of a terminal description: the description's key
// strings, the xterm-style modified forms (if it uses them), the common
// cursor-key forms (if it has keypad-transmit mode), the bracketed-paste
// markers, and one-byte entries for the control bytes that begin no other
// string.
KeyTable buildKeyTable(const TermDesc& desc);

}  // namespace terminal
