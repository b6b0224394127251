// The address parsing behind fetchPage over arbitrary bytes: a source that
// isUrl accepts must parse as an absolute address (fetchPage parses it
// again); any text read as a Location value must resolve against
// an address and be written back in every form without crashing; and an
// address written in its proxy form must read back as the same address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/http_url.hpp"
#include "main/is_url.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every text made from `url`; the results are only looked at by the sanitizers.
size_t writeAll(const cli::HttpUrl& url) {
  size_t n = 0;
  for (cli::UrlForm form : {cli::UrlForm::Display, cli::UrlForm::Referer, cli::UrlForm::Proxy}) {
    n += cli::formatUrl(url, form).size();
  }
  n += cli::requestTarget(url).size();
  n += cli::bareHost(url).size();
  base::Result<std::string> ascii = cli::asciiHostName(url.host);
  if (ascii) n += ascii.value().size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (cli::isUrl(text)) {
    base::Result<cli::HttpUrl> url = cli::parseUrl(cli::urlCandidate(text));
    check(url.has_value());
    // A host part of a port alone (":80") passes the test; fetchPage then
    // fails the request for want of a host.
    check(!url.value().host.empty() || url.value().portColon);
    check(url.value().scheme == "http" || url.value().scheme == "https");
    writeAll(url.value());
    // Written back and read again, the address stays the same.
    std::string proxyForm = cli::formatUrl(url.value(), cli::UrlForm::Proxy);
    base::Result<cli::HttpUrl> again = cli::parseUrl(proxyForm);
    check(again.has_value());
    check(cli::formatUrl(again.value(), cli::UrlForm::Proxy) == proxyForm);
    check(again.value().host == url.value().host);
  }
  (void)cli::maskPassword(text);
  base::Result<cli::HttpUrl> ref = cli::parseUrl(text);
  if (!ref) return 0;
  writeAll(ref.value());
  static const cli::HttpUrl base = cli::parseUrl("https://user:pw@example.test:8443/a/b/c?q#f").value();
  cli::HttpUrl resolved = cli::resolveUrl(base, ref.value());
  writeAll(resolved);
  return 0;
}
