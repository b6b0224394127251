#pragma once
// Turns the bytes read from the terminal into events. Pure: the caller reads
// the device and runs the 50 ms Escape wait (call timeout() when no bytes
// arrived for kEscapeWait while pending() is true).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/events.hpp"
#include "terminal/key_table.hpp"

namespace terminal {

// How long an incomplete key string (a lone ESC above all) is kept waiting
// for more bytes. Incomplete UTF-8 characters wait without a limit.
inline constexpr std::chrono::milliseconds kEscapeWait{50};

class KeyDecoder {
 public:
  // `table` must outlive the decoder. `utf8` is the terminal's character
  // set (else US-ASCII); `mouse` whether the description reports mouse
  // events, so that a partial mouse report is waited for and a complete one
  // is dropped.
  KeyDecoder(const KeyTable& table, bool utf8, bool mouse);

  // Appends `bytes` to the pending input and decodes as much as can be
  // decided now, appending the events to `out`, each stamped with `now`.
  void feed(std::string_view bytes, std::vector<TermEvent>& out,
            std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  // The wait expired: decodes everything pending, deciding incomplete
  // strings as they stand (a lone ESC becomes Escape).
  void timeout(std::vector<TermEvent>& out,
               std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  // Whether bytes are waiting for more input within the Escape wait (then
  // call timeout() once it expires). An incomplete UTF-8 character is not
  // among them: it waits for its remaining bytes however long they take.
  bool pending() const { return !buf_.empty() && static_cast<unsigned char>(buf_[0]) < 0x80; }

 private:
  void decode(bool expired, std::vector<TermEvent>& out, std::chrono::steady_clock::time_point now);
  void emitKey(KeyCode code, char32_t ch, Modifiers mods, std::vector<TermEvent>& out,
               std::chrono::steady_clock::time_point now);
  // Whether buf_ from `pos` is an incomplete (0) or complete mouse report
  // (its length), or none (-1).
  long mouseReport(size_t pos) const;

  const KeyTable& table_;
  bool utf8_;
  bool mouse_;
  std::string buf_;
  bool altPrefix_ = false;
};

}  // namespace terminal
