#pragma once
// Choosing the proxy for one request from the proxy environment variables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "net/http_url.hpp"

namespace net {

// The proxy settings as read from the environment.
struct ProxyEnv {
  std::string httpsProxy;  // HTTPS_PROXY, else https_proxy
  std::string httpProxy;   // HTTP_PROXY, else http_proxy
  std::string noProxy;     // NO_PROXY, else no_proxy
  bool cgi = false;        // REQUEST_METHOD is set
};

// Reads the proxy variables of the process environment now.
ProxyEnv proxyEnvFromEnvironment();

// Decides, per request, whether and through which proxy it goes.
// Immutable once built; safe to share.
class ProxySelector {
 public:
  explicit ProxySelector(ProxyEnv env);

  // The proxy for an absolute http or https address, or nothing for a
  // direct connection. Fails for a proxy value that does not parse
  // ("invalid proxy address %q: %v") and for an http proxy in a CGI
  // environment. The proxy's port is always filled in.
  base::Result<std::optional<HttpUrl>> proxyFor(const HttpUrl& url) const;

  // Whether a request to `host` (a bare name or IP address, any case) on
  // `port` may use a proxy: false for loopback hosts and exclusions.
  bool useProxy(std::string_view host, std::string_view port) const;

 private:
  struct Exclusion {
    enum class Kind { Address, Network, Domain };
    Kind kind;
    unsigned char addr[16] = {};  // IPv4 addresses as IPv4-mapped IPv6
    int prefixBits = 128;
    std::string domain;      // with a leading "."
    bool matchSelf = false;  // the name itself, not only names below it
    std::string port;        // empty for any port
  };

  ProxyEnv env_;
  bool excludeAll_ = false;
  std::vector<Exclusion> exclusions_;
};

}  // namespace net
