/*
 * Decides for a URL whether its request goes through a proxy, and through which one.
 * proxyEnvFromEnvironment() takes a snapshot of the variables, and the ProxySelector constructor
 * turns the no-proxy list into exclusions once. After that, proxyFor() picks the value for the
 * URL's scheme, checks the host and port against the exclusions in useProxy() and only then parses
 * the proxy address. Addresses are compared as 16 bytes, so IPv4 and IPv6 share the same code.
 */
#include "net/http_proxy.hpp"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "base/ascii.hpp"
#include "base/format_message.hpp"

namespace net {

namespace {

// An upper-case variable that is set but empty counts as unset, so the lower-case one is still
// consulted.
std::string getEnvAny(const char* upper, const char* lower) {
  const char* v = std::getenv(upper);
  if (v == nullptr || *v == '\0') v = std::getenv(lower);
  return v == nullptr ? std::string() : std::string(v);
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                        s.front() == '\v' || s.front() == '\f')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' ||
                        s.back() == '\v' || s.back() == '\f')) {
    s.remove_suffix(1);
  }
  return s;
}

// Parses an IPv4 or IPv6 address into 16 bytes (IPv4 as IPv4-mapped).
bool parseIp(std::string_view text, unsigned char out[16]) {
  // inet_pton needs a terminated string, so the text is copied; 63 characters and the terminator
  // just fill the buffer.
  if (text.empty() || text.size() > 63) return false;
  char buf[64];
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  unsigned char v4[4];
  if (inet_pton(AF_INET, buf, v4) == 1) {
    std::memset(out, 0, 10);
    out[10] = 0xff;
    out[11] = 0xff;
    std::memcpy(out + 12, v4, 4);
    return true;
  }
  return inet_pton(AF_INET6, buf, out) == 1;
}

bool isV4Mapped(const unsigned char a[16]) {
  static constexpr unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(a, kPrefix, 12) == 0;
}

bool isLoopback(const unsigned char a[16]) {
  if (isV4Mapped(a)) return a[12] == 127;
  static constexpr unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(a, kLoopback6, 16) == 0;
}

// Compares whole bytes first, then the leading bits of the next one: 100 bits are 12 bytes and the
// mask 0xf0. With 128 bits nothing is left over, and the early return keeps a[16] from being read.
bool prefixMatches(const unsigned char a[16], const unsigned char b[16], int bits) {
  int full = bits / 8;
  if (std::memcmp(a, b, static_cast<size_t>(full)) != 0) return false;
  int rest = bits % 8;
  if (rest == 0) return true;
  unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (a[full] & mask) == (b[full] & mask);
}

// "host:port" or "[host]:port" split as a network address; false, with
// `host` and `port` left as they were, when the text has no port part or too
// many colons (a bare IPv6 address).
bool splitHostPort(std::string_view s, std::string_view& host, std::string_view& port) {
  if (!s.empty() && s[0] == '[') {
    size_t end = s.find(']');
    if (end == std::string_view::npos || end + 1 >= s.size() || s[end + 1] != ':') return false;
    host = s.substr(1, end - 1);
    port = s.substr(end + 2);
    return true;
  }
  size_t colon = s.rfind(':');
  if (colon == std::string_view::npos || s.substr(0, colon).find(':') != std::string_view::npos) {
    return false;
  }
  host = s.substr(0, colon);
  port = s.substr(colon + 1);
  return true;
}

std::string defaultPort(std::string_view scheme) {
  if (scheme == "https") return "443";
  if (scheme == "socks5") return "1080";
  return "80";
}

// A proxy value as a URL; a value without a known scheme is read again
// with "http://" in front.
base::Result<HttpUrl> parseProxyValue(const std::string& value) {
  base::Result<HttpUrl> url = parseUrl(value);
  bool known =
      url && (url.value().scheme == "http" || url.value().scheme == "https" || url.value().scheme == "socks5");
  // When the second reading fails too, the error comes from the first: its unsupported scheme if
  // it parsed, otherwise its own parse error.
  if (!known) {
    base::Result<HttpUrl> retry = parseUrl("http://" + value);
    if (retry) {
      url = std::move(retry);
    } else if (url) {
      return base::wrapError("invalid proxy address %q: unsupported proxy scheme %q",
                             {maskPassword(value), url.value().scheme});
    }
  }
  if (!url) return base::wrapError("invalid proxy address %q: %v", {maskPassword(value), url.error()});
  HttpUrl proxy = std::move(url.value());
  if (proxy.host.empty()) {
    return base::wrapError("invalid proxy address %q: no host", {maskPassword(value)});
  }
  // The port is filled in here, so a proxy returned from this function has one even when the
  // variable named none.
  if (proxy.port.empty()) {
    proxy.portColon = true;
    proxy.port = defaultPort(proxy.scheme);
  }
  return proxy;
}

}  // namespace

ProxyEnv proxyEnvFromEnvironment() {
  ProxyEnv env;
  env.httpsProxy = getEnvAny("HTTPS_PROXY", "https_proxy");
  env.httpProxy = getEnvAny("HTTP_PROXY", "http_proxy");
  env.noProxy = getEnvAny("NO_PROXY", "no_proxy");
  const char* method = std::getenv("REQUEST_METHOD");
  env.cgi = method != nullptr && *method != '\0';
  return env;
}

// Entries that cannot be understood are dropped without an error, so one bad item does not disable
// the rest of the list.
ProxySelector::ProxySelector(ProxyEnv env) : env_(std::move(env)) {
  std::string_view list = env_.noProxy;
  while (true) {
    size_t comma = list.find(',');
    std::string entry = base::asciiLower(trimSpace(list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (!entry.empty()) {
      // A lone "*" overrides the whole list, entries before and after it included.
      if (entry == "*") {
        excludeAll_ = true;
        exclusions_.clear();
        return;
      }
      Exclusion ex;
      std::string_view e = entry;
      // An address range: "10.0.0.0/8", "fd00::/8".
      if (size_t slash = e.find('/'); slash != std::string_view::npos) {
        std::string_view bits = e.substr(slash + 1);
        int n = -1;
        // At most three digits keeps atoi within range; anything else leaves n at -1, which
        // rejects the entry.
        if (!bits.empty() && bits.size() <= 3 && bits.find_first_not_of("0123456789") == std::string_view::npos) {
          n = std::atoi(std::string(bits).c_str());
        }
        if (parseIp(e.substr(0, slash), ex.addr) && n >= 0) {
          bool v4 = e.substr(0, slash).find(':') == std::string_view::npos;
          if ((v4 && n <= 32) || (!v4 && n <= 128)) {
            ex.kind = Exclusion::Kind::Network;
            ex.prefixBits = v4 ? 96 + n : n;
            exclusions_.push_back(std::move(ex));
          }
        }
        if (comma == std::string_view::npos) break;
        continue;
      }
      std::string_view host = e;
      std::string_view port;
      // Without a port part the split fails and host remains the whole entry; ":8080" splits but
      // names no host, so it is skipped.
      if (splitHostPort(e, host, port) && host.empty()) {
        if (comma == std::string_view::npos) break;
        continue;
      }
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
      }
      ex.port = std::string(port);
      if (parseIp(host, ex.addr)) {
        ex.kind = Exclusion::Kind::Address;
        exclusions_.push_back(std::move(ex));
      } else if (!host.empty()) {
        if (host.starts_with("*.")) host.remove_prefix(1);
        ex.kind = Exclusion::Kind::Domain;
        // "example.com" covers the host itself and its subdomains, while ".example.com" and
        // "*.example.com" cover the subdomains alone. All three are stored as ".example.com" and
        // differ only in matchSelf.
        ex.matchSelf = host[0] != '.';
        if (!ex.matchSelf) host.remove_prefix(1);
        base::Result<std::string> ascii = asciiHostName(host);
        ex.domain = "." + (ascii ? ascii.value() : std::string(host));
        exclusions_.push_back(std::move(ex));
      }
    }
    if (comma == std::string_view::npos) break;
  }
}

// Returns false for a direct connection. The host is expected without brackets and the port
// already filled in; localhost and loopback addresses go direct whatever the list says.
bool ProxySelector::useProxy(std::string_view hostIn, std::string_view port) const {
  std::string host = base::asciiLower(hostIn);
  if (host == "localhost") return false;
  unsigned char addr[16];
  bool isIp = parseIp(host, addr);
  if (isIp && isLoopback(addr)) return false;
  if (excludeAll_) return false;
  for (const Exclusion& ex : exclusions_) {
    bool portOk = ex.port.empty() || ex.port == port;
    switch (ex.kind) {
      case Exclusion::Kind::Address:
        if (isIp && std::memcmp(addr, ex.addr, 16) == 0 && portOk) return false;
        break;
      case Exclusion::Kind::Network:
        if (isIp && prefixMatches(addr, ex.addr, ex.prefixBits)) return false;
        break;
      case Exclusion::Kind::Domain:
        if ((host.ends_with(ex.domain) ||
             (ex.matchSelf && std::string_view(host) == std::string_view(ex.domain).substr(1))) &&
            portOk) {
          return false;
        }
        break;
    }
  }
  return true;
}

base::Result<std::optional<HttpUrl>> ProxySelector::proxyFor(const HttpUrl& url) const {
  const std::string* value = nullptr;
  if (url.scheme == "https") {
    value = &env_.httpsProxy;
  } else if (url.scheme == "http") {
    value = &env_.httpProxy;
    // CGI passes request header fields on as HTTP_ variables, so HTTP_PROXY could hold a client's
    // Proxy header instead of a setting. The check comes before the exclusions, so it also refuses
    // hosts that would go direct.
    if (!value->empty() && env_.cgi) {
      return base::Error{"refusing to use HTTP_PROXY value in CGI environment"};
    }
  }
  if (value == nullptr || value->empty()) return std::optional<HttpUrl>();
  base::Result<std::string> host = asciiHostName(bareHost(url));
  // With the default port filled in, an exclusion such as "example.com:443" also matches an https
  // URL that names no port.
  std::string port = url.port.empty() ? defaultPort(url.scheme) : url.port;
  if (!useProxy(host ? host.value() : std::string(bareHost(url)), port)) {
    return std::optional<HttpUrl>();
  }
  // Parsed after the exclusions, so a malformed proxy value does not fail requests that go direct
  // anyway.
  base::Result<HttpUrl> proxy = parseProxyValue(*value);
  if (!proxy) return proxy.error();
  return std::optional<HttpUrl>(std::move(proxy.value()));
}

}  // namespace net
