// The terminfo parameter interpreter over arbitrary capability strings: the
// first byte gives the number of parameters (0 to 9), the next 36 bytes their
// values, the rest is the capability. Pauses must point into the output, in
// order, and the output must stay small for a small string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "terminal/tparm.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 37) return 0;
  int p[9];
  std::memcpy(p, data + 1, sizeof p);
  std::string_view cap(reinterpret_cast<const char*>(data) + 37, size - 37);
  terminal::TermOutput out;
  switch (data[0] % 10) {
    case 0: terminal::expandParams(cap, {}, out); break;
    case 1: terminal::expandParams(cap, {p[0]}, out); break;
    case 2: terminal::expandParams(cap, {p[0], p[1]}, out); break;
    case 3: terminal::expandParams(cap, {p[0], p[1], p[2]}, out); break;
    case 4: terminal::expandParams(cap, {p[0], p[1], p[2], p[3]}, out); break;
    case 5: terminal::expandParams(cap, {p[0], p[1], p[2], p[3], p[4]}, out); break;
    case 6: terminal::expandParams(cap, {p[0], p[1], p[2], p[3], p[4], p[5]}, out); break;
    case 7: terminal::expandParams(cap, {p[0], p[1], p[2], p[3], p[4], p[5], p[6]}, out); break;
    case 8: terminal::expandParams(cap, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}, out); break;
    default: terminal::expandParams(cap, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}, out); break;
  }
  // No operator writes more than a formatted number's 63 bytes per byte of
  // the string, and the string %s pushes back is at most that long too.
  check(out.bytes.size() <= 64 * cap.size() + 64);
  size_t last = 0;
  for (const terminal::TermOutput::Pause& pause : out.pauses) {
    check(pause.offset >= last && pause.offset <= out.bytes.size() && pause.ms > 0);
    last = pause.offset;
  }
  return 0;
}
