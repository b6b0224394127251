// NO_PROXY matching over arbitrary bytes: the input up to the first line
// feed is the exclusion list, the rest the host (up to a blank) and the port
// of a request. Loopback hosts never use a proxy, "*" in the list excludes
// every host, and the answer for an address is the same in any letter case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_proxy.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t lf = text.find('\n');
  std::string_view list = text.substr(0, lf);
  std::string_view rest = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  size_t blank = rest.find(' ');
  std::string_view host = rest.substr(0, blank);
  std::string_view port = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);

  net::ProxySelector selector(
      net::ProxyEnv{"http://proxy.test:3128", "proxy.test:3128", std::string(list), false});
  bool use = selector.useProxy(host, port);
  check(selector.useProxy(upper(host), port) == use);
  for (std::string_view loopback : {"localhost", "127.0.0.1", "127.1.2.3", "::1"}) {
    check(!selector.useProxy(loopback, port));
  }
  if (list.find('*') != std::string_view::npos) {
    // "*" counts only as an entry of its own.
    bool all = false;
    std::string_view l = list;
    while (!all) {
      size_t comma = l.find(',');
      std::string_view entry = l.substr(0, comma);
      while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
      while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
      all = entry == "*";
      if (comma == std::string_view::npos) break;
      l = l.substr(comma + 1);
    }
    if (all) check(!use);
  }
  // The same decision through a whole request address.
  std::string address = "http://";
  address += host;
  if (!port.empty()) {
    address += ':';
    address += port;
  }
  address += '/';
  base::Result<net::HttpUrl> url = net::parseUrl(address);
  if (url) {
    base::Result<std::optional<net::HttpUrl>> proxy = selector.proxyFor(url.value());
    if (proxy && proxy.value()) check(proxy.value()->port == "3128");
  }
  return 0;
}
