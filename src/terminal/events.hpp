#pragma once
// The events the terminal layer delivers to the explorer: keys, window-size
// changes, terminal errors and bracketed-paste markers.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace terminal {

// A key code. A key that comes from a single control byte has that byte's
// value as its code (Ctrl-C is 3, Tab 9, Enter 13, Escape 27, the byte 0x7F
// is 127); every other key has a code of its own from 256 up.
using KeyCode = int32_t;

// Keys of single control bytes.
inline constexpr KeyCode kKeyCtrlSpace = 0;       // 0x00, with kModCtrl
inline constexpr KeyCode kKeyBackspace = 8;       // 0x08 (Ctrl-H), or a kbs string other than 0x7F
inline constexpr KeyCode kKeyTab = 9;             // 0x09 (Ctrl-I)
inline constexpr KeyCode kKeyEnter = 13;          // 0x0D (Ctrl-M)
inline constexpr KeyCode kKeyEscape = 27;         // ESC alone
inline constexpr KeyCode kKeyBackspace127 = 127;  // the byte 0x7F; also Backspace
// Ctrl-A to Ctrl-Z are the codes 1 to 26 (with kModCtrl); this gives the code
// of Ctrl and an upper-case letter ('C' gives 3).
constexpr KeyCode ctrlKey(char letter) { return static_cast<KeyCode>(letter & 0x1F); }

// Keys with codes of their own.
inline constexpr KeyCode kKeyCharacter = 256;  // a printable character: KeyEvent::character
inline constexpr KeyCode kKeyUp = 257;
inline constexpr KeyCode kKeyDown = 258;
inline constexpr KeyCode kKeyLeft = 259;
inline constexpr KeyCode kKeyRight = 260;
inline constexpr KeyCode kKeyHome = 261;
inline constexpr KeyCode kKeyEnd = 262;
inline constexpr KeyCode kKeyPageUp = 263;
inline constexpr KeyCode kKeyPageDown = 264;
inline constexpr KeyCode kKeyInsert = 265;
inline constexpr KeyCode kKeyDelete = 266;
inline constexpr KeyCode kKeyShiftTab = 267;  // the back-tab string (kcbt)
inline constexpr KeyCode kKeyHelp = 268;
inline constexpr KeyCode kKeyExit = 269;
inline constexpr KeyCode kKeyClear = 270;
inline constexpr KeyCode kKeyPrint = 271;
inline constexpr KeyCode kKeyCancel = 272;
// A complete control sequence that the key table does not know; it does
// nothing.
inline constexpr KeyCode kKeyUnknown = 273;
inline constexpr KeyCode kKeyF1 = 300;  // F1 to F64 are kKeyF1 + 0 to kKeyF1 + 63
inline constexpr KeyCode kKeyF64 = kKeyF1 + 63;

// The code of function key `n` (1 to 64).
constexpr KeyCode functionKey(int n) { return kKeyF1 + n - 1; }

// Modifier bits. They follow the xterm convention: a modifier parameter m
// stands for the set whose bits sum to m - 1.
using Modifiers = uint8_t;
inline constexpr Modifiers kModShift = 1;
inline constexpr Modifiers kModAlt = 2;
inline constexpr Modifiers kModCtrl = 4;
inline constexpr Modifiers kModMeta = 8;

// One key press.
struct KeyEvent {
  KeyCode code = kKeyCharacter;
  // The character for kKeyCharacter (0x20 to 0x7E, or a complete UTF-8
  // character); 0 for other keys.
  char32_t character = 0;
  Modifiers modifiers = 0;
  // When the key was decoded.
  std::chrono::steady_clock::time_point time{};

  bool has(Modifiers m) const { return (modifiers & m) == m; }
};

// The window changed size; the grid already has the new size.
struct ResizeEvent {
  int width = 0;
  int height = 0;
};

// Reading the terminal failed; `message` is the read error's text. No
// further events follow.
struct ErrorEvent {
  std::string message;
};

// A bracketed-paste start or end marker (delivered, not used by the explorer).
struct PasteEvent {
  enum class Mark { Start, End };
  Mark mark = Mark::Start;
};

// Any event of the terminal layer.
using TermEvent = std::variant<KeyEvent, ResizeEvent, ErrorEvent, PasteEvent>;

}  // namespace terminal
