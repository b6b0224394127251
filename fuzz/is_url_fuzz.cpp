// isUrl over arbitrary bytes: it must answer without crashing, and the
// address it would fetch must start with a scheme.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "main/is_url.hpp"
#include "net/http_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (cli::isUrl(text)) {
    std::string candidate = net::urlCandidate(text);
    if (!candidate.starts_with("http://") && !candidate.starts_with("https://")) __builtin_trap();
  }
  return 0;
}
