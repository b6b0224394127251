#pragma once
// The terminfo parameter language (terminfo(5), "Parameterized Strings") and
// the "$<n>" delay marks, expanded in one place for every output string.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// Bytes to send to the terminal, with pauses between some of them.
struct TermOutput {
  // A pause of `ms` milliseconds before the byte at `offset` of `bytes`.
  struct Pause {
    size_t offset;
    int ms;
  };
  std::string bytes;
  std::vector<Pause> pauses;

  void clear() {
    bytes.clear();
    pauses.clear();
  }
  // Appends bytes that hold no delay marks.
  void append(std::string_view s) { bytes.append(s); }
};

// Expands capability `cap` with the integer parameters `args` (%p1 is the
// first) and appends the result to `out`. A delay mark "$<n>" (n may have a
// decimal part and the flags "*" and "/") becomes a pause of n milliseconds
// rounded up, not filler characters. Malformed strings never crash: an
// unknown operator is skipped, a missing parameter or an empty stack counts
// as 0, and a %d, %o, %x, %X or %s conversion whose flags, width or
// precision printf would not take (%.2.5d, %3..d, %#d, %05s, a width past
// 63) writes nothing, its text up to the conversion letter skipped.
void expandParams(std::string_view cap, std::initializer_list<int> args, TermOutput& out);

// The bytes of `cap` expanded with `args`, without the pauses (for tests
// and for capabilities sent outside a frame).
std::string expandParams(std::string_view cap, std::initializer_list<int> args = {});

}  // namespace terminal
