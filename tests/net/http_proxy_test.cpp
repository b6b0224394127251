#include "net/http_proxy.hpp"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

namespace net {
namespace {

// Which hosts NO_PROXY keeps away from the proxy.
TEST(HttpProxyTest, UseProxy) {
  struct Case {
    std::string_view noProxy;
    std::string_view host;
    std::string_view port;
    bool proxied;
  };
  const Case cases[] = {
      // Loopback is never proxied, whatever the list says.
      {"", "localhost", "80", false},
      {"", "LOCALHOST", "80", false},
      {"", "127.0.0.1", "80", false},
      {"", "127.9.8.7", "80", false},
      {"", "::1", "80", false},
      {"", "example.com", "80", true},
      {"", "10.0.0.1", "80", true},
      {"", "foo.localhost", "80", true},
      {"*", "example.com", "443", false},
      {"a.test, *", "example.com", "443", false},
      {"*.example.com", "example.com", "443", true},
      // A name excludes itself and the names below it.
      {"example.com", "example.com", "80", false},
      {"example.com", "www.example.com", "80", false},
      {"example.com", "EXAMPLE.COM", "80", false},
      {"example.com", "notexample.com", "80", true},
      {"example.com", "example.org", "80", true},
      // A leading "." or "*." excludes only the names below.
      {".example.com", "example.com", "80", true},
      {".example.com", "www.example.com", "80", false},
      {"*.example.com", "www.example.com", "80", false},
      // Ports.
      {"example.com:8080", "example.com", "8080", false},
      {"example.com:8080", "example.com", "80", true},
      {" , Example.com:443 ,", "www.example.com", "443", false},
      // Addresses and ranges.
      {"10.1.2.3", "10.1.2.3", "80", false},
      {"10.1.2.3", "10.1.2.4", "80", true},
      {"10.1.2.3:81", "10.1.2.3", "80", true},
      {"10.0.0.0/8", "10.200.0.1", "80", false},
      {"10.0.0.0/8", "11.0.0.1", "80", true},
      {"192.168.1.0/25", "192.168.1.127", "80", false},
      {"192.168.1.0/25", "192.168.1.128", "80", true},
      {"fd00::/8", "fd12::1", "443", false},
      {"[2001:db8::1]:443", "2001:db8::1", "443", false},
      {"2001:db8::1", "2001:db8::2", "443", true},
      // A bare IPv6 address is one address, not a host and a port.
      {"fd00::2", "fd00::2", "443", false},
      {"fd00::2", "FD00:0::2", "8080", false},
      {"fd00::2", "fd00::3", "443", true},
      {"a.test,fd00::2,b.test", "fd00::2", "80", false},
      {"[fd00::2]", "fd00::2", "443", false},
      {"[fd00::2]:443", "fd00::2", "80", true},
      {"::ffff:10.0.0.1", "10.0.0.1", "80", false},
      // Names are compared in their ASCII form.
      {"b\xc3\xbc"
       "cher.example",
       "xn--bcher-kva.example", "80", false},
  };
  for (const Case& c : cases) {
    ProxySelector s(ProxyEnv{"", "", std::string(c.noProxy), false});
    EXPECT_EQ(s.useProxy(c.host, c.port), c.proxied) << "NO_PROXY=" << c.noProxy << " " << c.host << ":" << c.port;
  }
}

std::string proxyFor(const ProxyEnv& env, std::string_view address) {
  ProxySelector s(env);
  base::Result<std::optional<HttpUrl>> r = s.proxyFor(parseUrl(address).value());
  if (!r) return "ERROR " + r.error().message;
  if (!r.value()) return "direct";
  return formatUrl(*r.value(), UrlForm::Display);
}

// The proxy variable follows the scheme; values without a known scheme
// are read as "http://" addresses; a default port is filled in.
TEST(HttpProxyTest, ProxyFor) {
  struct Case {
    ProxyEnv env;
    std::string_view address;
    std::string_view result;
  };
  const Case cases[] = {
      {{"https-proxy:1", "http-proxy:2", "", false}, "https://example.com/", "http://https-proxy:1"},
      {{"https-proxy:1", "http-proxy:2", "", false}, "http://example.com/", "http://http-proxy:2"},
      {{"", "http-proxy:2", "", false}, "https://example.com/", "direct"},
      {{"socks5://s", "", "", false}, "https://example.com/", "socks5://s:1080"},
      {{"https://p", "", "", false}, "https://example.com/", "https://p:443"},
      {{"http://u:pw@p", "", "", false}, "https://example.com/", "http://u:***@p:80"},
      {{"p.example", "", "", false}, "https://example.com:8443/", "http://p.example:80"},
      {{"", "http://p:3", "", true},
       "http://example.com/",
       "ERROR refusing to use HTTP_PROXY value in CGI environment"},
      {{"http://p:3", "", "", true}, "https://example.com/", "http://p:3"},
      {{"", "http://p:3", "", false}, "http://127.0.0.1:8080/", "direct"},
      {{"", "http://p:3", "", false}, "http://[::1]/", "direct"},
      {{"", "http://p:3", "example.com", false}, "http://www.example.com/", "direct"},
      {{"", "http://%zz", "", false},
       "http://example.com/",
       "ERROR invalid proxy address \"http://%zz\": parse \"http://%zz\": invalid URL escape \"%zz\""},
      {{"", "cache:x", "", false},
       "http://example.com/",
       "ERROR invalid proxy address \"cache:x\": unsupported proxy scheme \"cache\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxyFor(c.env, c.address), c.result) << c.address;
  }
}

// The upper-case variables win over the lower-case ones; an empty value
// counts as unset.
TEST(HttpProxyTest, Environment) {
  setenv("HTTPS_PROXY", "", 1);
  setenv("https_proxy", "lower:1", 1);
  setenv("HTTP_PROXY", "upper:2", 1);
  setenv("http_proxy", "lower:2", 1);
  setenv("NO_PROXY", "a", 1);
  setenv("no_proxy", "b", 1);
  setenv("REQUEST_METHOD", "GET", 1);
  ProxyEnv env = proxyEnvFromEnvironment();
  EXPECT_EQ(env.httpsProxy, "lower:1");
  EXPECT_EQ(env.httpProxy, "upper:2");
  EXPECT_EQ(env.noProxy, "a");
  EXPECT_TRUE(env.cgi);
  for (const char* name :
       {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
    unsetenv(name);
  }
  env = proxyEnvFromEnvironment();
  EXPECT_EQ(env.httpsProxy, "");
  EXPECT_FALSE(env.cgi);
}

}  // namespace
}  // namespace net
