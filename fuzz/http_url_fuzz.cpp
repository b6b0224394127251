// The address parsing behind fetchPage over arbitrary bytes: a source that
// isUrl accepts must parse as an absolute address (fetchPage parses it
// again); any text read as a Location value must resolve against
// an address and be written back in every form without crashing; and an
// address written in its proxy form must read back as the same address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/is_url.hpp"
#include "net/http_url.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every text made from `url`; the results are only looked at by the sanitizers.
size_t writeAll(const net::HttpUrl& url) {
  size_t n = 0;
  for (net::UrlForm form : {net::UrlForm::Display, net::UrlForm::Referer, net::UrlForm::Proxy}) {
    n += net::formatUrl(url, form).size();
  }
  n += net::requestTarget(url).size();
  n += net::bareHost(url).size();
  base::Result<std::string> ascii = net::asciiHostName(url.host);
  if (ascii) n += ascii.value().size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (cli::isUrl(text)) {
    base::Result<net::HttpUrl> url = net::parseUrl(net::urlCandidate(text));
    check(url.has_value());
    // A host part of a port alone (":80") passes the test; fetchPage then
    // fails the request for want of a host.
    check(!url.value().host.empty() || url.value().portColon);
    check(url.value().scheme == "http" || url.value().scheme == "https");
    writeAll(url.value());
    // Written back and read again, the address stays the same.
    std::string proxyForm = net::formatUrl(url.value(), net::UrlForm::Proxy);
    base::Result<net::HttpUrl> again = net::parseUrl(proxyForm);
    check(again.has_value());
    check(net::formatUrl(again.value(), net::UrlForm::Proxy) == proxyForm);
    check(again.value().host == url.value().host);
  }
  (void)net::maskPassword(text);
  base::Result<net::HttpUrl> ref = net::parseUrl(text);
  if (!ref) return 0;
  writeAll(ref.value());
  static const net::HttpUrl base = net::parseUrl("https://user:pw@example.test:8443/a/b/c?q#f").value();
  net::HttpUrl resolved = net::resolveUrl(base, ref.value());
  writeAll(resolved);
  return 0;
}
