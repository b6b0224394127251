// Decoding gzip response bodies over arbitrary bytes: the first byte sets
// the size of the pieces the body arrives in. Decoding in pieces gives the
// same text and the same outcome as decoding the body at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_buffer.hpp"
#include "net/http_gzip.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Decoded {
  std::string text;
  std::optional<std::string> error;
};

Decoded decode(std::string_view body, size_t piece) {
  base::TextBuffer out;
  net::GzipDecoder decoder(out);
  Decoded d;
  for (size_t pos = 0; pos < body.size() && !d.error; pos += piece) {
    base::Result<void> r = decoder.feed(body.substr(pos, piece));
    if (!r) d.error = r.error().message;
  }
  if (!d.error) {
    base::Result<void> r = decoder.finish();
    if (!r) d.error = r.error().message;
  }
  d.text = std::string(out.view());
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = data[0] % 64 + 1;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  Decoded whole = decode(body, body.size() + 1);
  Decoded pieces = decode(body, piece);
  check(whole.error.has_value() == pieces.error.has_value());
  if (!whole.error) check(whole.text == pieces.text);
  return 0;
}
