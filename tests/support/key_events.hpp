#pragma once
// Key events for tests that type into the explorer's widgets.

#include "terminal/events.hpp"

namespace testing_support {

// A key by its code, with modifiers.
inline terminal::KeyEvent key(terminal::KeyCode code, terminal::Modifiers mods = 0) {
  terminal::KeyEvent k;
  k.code = code;
  k.modifiers = mods;
  return k;
}

// A character key, with modifiers.
inline terminal::KeyEvent chr(char32_t c, terminal::Modifiers mods = 0) {
  terminal::KeyEvent k;
  k.code = terminal::kKeyCharacter;
  k.character = c;
  k.modifiers = mods;
  return k;
}

}  // namespace testing_support
