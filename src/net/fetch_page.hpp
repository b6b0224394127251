#pragma once
// Fetching a web page: one GET and its redirects.

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/text_buffer.hpp"
#include "net/http_proxy.hpp"

namespace net {

// Cleans up the HTTP library at the end of the process when a fetch loaded
// it; create one in main and keep it until the end. Not copyable.
class HttpGlobal {
 public:
  HttpGlobal();
  ~HttpGlobal();
  HttpGlobal(const HttpGlobal&) = delete;
  HttpGlobal& operator=(const HttpGlobal&) = delete;
};

// Fetches the address that urlCandidate forms from `source` (a text that
// the loader took as a web address) and returns the response body, whatever
// the status.
// Proxies come from the environment, read at the first call.
// Request failures read `Get "ADDRESS": CAUSE`; a failure while reading the
// body is returned as the read error itself.
base::Result<base::TextBuffer> fetchPage(std::string_view source);

// fetchPage with the proxies chosen by `proxies` instead of the
// environment's.
base::Result<base::TextBuffer> fetchPage(std::string_view source, const ProxySelector& proxies);

// The time limits of the connection phase of each request. The defaults are
// the program's; tests that wait a limit out set shorter ones.
struct FetchLimits {
  // A TCP connection attempt, name lookup included.
  std::chrono::milliseconds connect = std::chrono::seconds(30);
  // A TLS handshake (with the server, or with an https proxy), and a
  // proxy's answer to CONNECT.
  std::chrono::milliseconds handshake = std::chrono::seconds(10);
};

// fetchPage with `proxies` and the time limits `limits`. A limit that runs
// out fails the request with a cause that names it.
base::Result<base::TextBuffer> fetchPage(std::string_view source, const ProxySelector& proxies,
                                         const FetchLimits& limits);

// fetchPage watched by `watch`: the body bytes received so far and the
// Content-Length, when the response has one, are reported as they come
// (both are the bytes on the wire, before gzip decoding, and start again at
// each redirect); a stop set meanwhile ends the fetch within about a second
// with the request error "cancelled".
base::Result<base::TextBuffer> fetchPage(std::string_view source, const base::ReadWatch& watch);

}  // namespace net
