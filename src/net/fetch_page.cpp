#include "net/fetch_page.hpp"

#include "net/curl_api.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/ascii.hpp"
#include "base/format_message.hpp"
#include "net/http_gzip.hpp"
#include "net/http_url.hpp"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// One chain makes at most this many requests.
constexpr int kMaxRequests = 10;

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curlApi().easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curlApi().slist_free_all(l); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string base64(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                 static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// A byte that may stand in a Host header field.
bool isHostHeaderByte(char c) {
  return base::isAsciiAlnum(c) ||
         (c != '\0' && std::string_view("!$%&'()*+,-.:;=[]_~").find(c) != std::string_view::npos);
}

// The state of one request and its response, reached from curl's
// callbacks.
struct Exchange {
  CURL* curl = nullptr;
  bool tls = false;
  // An https address through an HTTP or HTTPS proxy: CONNECT comes first.
  bool tunnel = false;
  bool proxyTls = false;
  Clock::time_point start;
  std::optional<Clock::time_point> tcpConnectedAt;
  std::optional<Clock::time_point> connectSentAt;  // the CONNECT request went out
  std::optional<Clock::time_point> tunnelOpenAt;   // the proxy answered it
  // Set when the client stopped the request itself (a time limit, memory
  // running out); the request's error names it. A literal or a text of the
  // session, made before the request, so that setting it in a callback
  // cannot fail.
  const char* stopCause = nullptr;

  int status = 0;
  bool haveLocation = false;
  std::string location;
  bool haveEncoding = false;
  std::string contentEncoding;
  bool headersDone = false;
  bool redirect = false;
  base::TextBuffer body;
  std::unique_ptr<GzipDecoder> gzip;
  std::optional<base::Error> readError;
};

// A time limit as the messages write it: in seconds when it is whole
// seconds, else in milliseconds.
std::string limitText(std::chrono::milliseconds limit) {
  const auto ms = static_cast<int64_t>(limit.count());
  if (ms % 1000 != 0) return base::formatMessage("%d milliseconds", {ms});
  return ms == 1000 ? std::string("1 second") : base::formatMessage("%d seconds", {ms / 1000});
}

// Everything one fetch shares between its requests. The handle is the last
// member so that it goes first: closing its connections calls back into
// `sockets`.
struct Session {
  explicit Session(const FetchLimits& fetchLimits)
      : limits(fetchLimits),
        connectTimeout("connection timed out after " + limitText(fetchLimits.connect)),
        connectUnanswered("the proxy did not answer CONNECT within " + limitText(fetchLimits.handshake)) {}

  FetchLimits limits;
  // The causes of the limits running out.
  std::string connectTimeout;
  std::string connectUnanswered;
  std::vector<curl_socket_t> sockets;  // sockets opened and not yet closed
  Exchange* exchange = nullptr;
  // The caller's view of the transfer (may be null).
  const base::ReadWatch* watch = nullptr;
  CurlEasy curl;
};

// The library's callbacks are C frames: no exception may leave them. Memory
// running out in one stops the request with that cause.
constexpr const char* kOutOfMemory = "out of memory";

size_t readHeaderLine(Exchange& ex, char* data, size_t n);
size_t readBody(Exchange& ex, char* data, size_t n);

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  Exchange& ex = *static_cast<Exchange*>(user);
  try {
    return readHeaderLine(ex, data, size * count);
  } catch (const std::bad_alloc&) {
    ex.stopCause = kOutOfMemory;
    return 0;
  }
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  Exchange& ex = *static_cast<Exchange*>(user);
  try {
    return readBody(ex, data, size * count);
  } catch (const std::bad_alloc&) {
    // Past the header: a failed read of the body.
    ex.readError = base::Error{kOutOfMemory};
    return 0;
  }
}

size_t readHeaderLine(Exchange& ex, char* data, size_t n) {
  if (ex.headersDone) return n;  // trailer fields after the body
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A status line starts a new response (after an interim one).
    size_t sp = line.find(' ');
    ex.status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    ex.haveLocation = false;
    ex.location.clear();
    ex.haveEncoding = false;
    ex.contentEncoding.clear();
    return n;
  }
  if (line.empty()) {
    if (ex.status >= 100 && ex.status < 200) return n;
    ex.headersDone = true;
    if (isRedirectStatus(ex.status) && !ex.location.empty()) {
      // The redirect's body is not needed: stop here.
      ex.redirect = true;
      return 0;
    }
    if (ex.haveEncoding && base::equalsIgnoringAsciiCase(ex.contentEncoding, "gzip")) {
      ex.gzip = std::make_unique<GzipDecoder>(ex.body);
    }
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view name = line.substr(0, colon);
  std::string_view value = trimSpace(line.substr(colon + 1));
  if (!ex.haveLocation && base::equalsIgnoringAsciiCase(name, "location")) {
    ex.haveLocation = true;
    ex.location = std::string(value);
  } else if (!ex.haveEncoding && base::equalsIgnoringAsciiCase(name, "content-encoding")) {
    ex.haveEncoding = true;
    ex.contentEncoding = std::string(value);
  }
  return n;
}

size_t readBody(Exchange& ex, char* data, size_t n) {
  if (ex.gzip) {
    base::Result<void> r = ex.gzip->feed({data, n});
    if (!r) {
      ex.readError = r.error();
      return 0;
    }
  } else {
    ex.body.append({data, n});
  }
  return n;
}

// Enforces the time limits of the connection phase: curl calls this about
// once a second while a transfer runs.
int onProgress(void* user, curl_off_t bodyTotal, curl_off_t bodyNow, curl_off_t, curl_off_t) {
  Session& s = *static_cast<Session*>(user);
  Exchange& ex = *s.exchange;
  if (const base::ReadWatch* w = s.watch) {
    if (w->stop != nullptr && w->stop->isSet()) {
      ex.stopCause = "cancelled";
      return 1;
    }
    if (w->received != nullptr) w->received->store(static_cast<size_t>(bodyNow), std::memory_order_relaxed);
    if (w->total != nullptr) w->total->store(static_cast<size_t>(bodyTotal), std::memory_order_relaxed);
  }
  if (ex.headersDone) return 0;
  curl_off_t connected = 0;
  curlApi().easy_getinfo(ex.curl, CURLINFO_CONNECT_TIME_T, &connected);
  if (connected > 0) return 0;
  Clock::time_point now = Clock::now();
  if (!ex.tcpConnectedAt) {
    for (curl_socket_t fd : s.sockets) {
      sockaddr_storage peer;
      socklen_t len = sizeof peer;
      if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
        ex.tcpConnectedAt = now;
        break;
      }
    }
  }
  if (!ex.tcpConnectedAt) {
    if (now - ex.start < s.limits.connect) return 0;
    ex.stopCause = s.connectTimeout.c_str();
    return 1;
  }
  // When the handshake with the server starts: at once, or through a proxy
  // tunnel once the proxy has answered CONNECT.
  Clock::time_point handshakeFrom = *ex.tcpConnectedAt;
  bool handshake = ex.tls;
  if (ex.tunnel) {
    long connectCode = 0;
    curlApi().easy_getinfo(ex.curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 0 && ex.connectSentAt) {
      if (now - *ex.connectSentAt < s.limits.handshake) return 0;
      ex.stopCause = s.connectUnanswered.c_str();
      return 1;
    }
    if (connectCode != 0) {
      if (!ex.tunnelOpenAt) ex.tunnelOpenAt = now;
      handshakeFrom = *ex.tunnelOpenAt;
    } else {
      handshake = ex.proxyTls;  // the handshake with the proxy itself
    }
  }
  if (handshake && now - handshakeFrom >= s.limits.handshake) {
    ex.stopCause = "TLS handshake timeout";
    return 1;
  }
  return 0;
}

// Notes when the CONNECT request of a proxy tunnel goes out.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  Exchange& ex = *static_cast<Exchange*>(user);
  if (type == CURLINFO_HEADER_OUT && !ex.connectSentAt && std::string_view(data, size).starts_with("CONNECT ")) {
    ex.connectSentAt = Clock::now();
  }
  return 0;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* addr) {
  Session& s = *static_cast<Session*>(user);
  int fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  try {
    s.sockets.push_back(fd);
  } catch (const std::bad_alloc&) {
    s.exchange->stopCause = kOutOfMemory;
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int onCloseSocket(void* user, curl_socket_t fd) {
  Session& s = *static_cast<Session*>(user);
  s.sockets.erase(std::remove(s.sockets.begin(), s.sockets.end(), fd), s.sockets.end());
  return ::close(fd);
}

// What one request came to.
struct Outcome {
  enum class Kind { Redirect, Body, RequestError, ReadError };
  Kind kind;
  std::string location;   // Redirect
  base::TextBuffer body;  // Body
  std::string cause;      // RequestError, ReadError
};

Outcome requestError(std::string cause) { return Outcome{Outcome::Kind::RequestError, {}, {}, std::move(cause)}; }

std::string userAgent() {
  std::string ua = "libcurl/";
  ua += curlApi().version_info(CURLVERSION_NOW)->version;
  return ua;
}

// The proxy as curl takes it. A SOCKS5 proxy is given the host name to
// resolve, as the client does not look names up for it.
base::Result<std::string> curlProxyAddress(const HttpUrl& proxy) {
  base::Result<std::string> host = asciiHostName(proxy.host);
  if (!host) return host.error();
  HttpUrl p = proxy;
  p.host = host.value();
  p.path.clear();
  p.query.clear();
  p.forceQuery = false;
  p.hasFragment = false;
  std::string address = formatUrl(p, UrlForm::Proxy);
  if (p.scheme == "socks5") address.insert(6, "h");
  return address;
}

// An option of the library with its name, for the message when the library
// refuses it.
struct NamedOption {
  CURLoption id;
  const char* name;
};
#define NAMED_OPTION(option) \
  NamedOption { option, #option }

// Sets options on one handle and keeps the first the library refuses, so
// that a request never runs with an option missing (a library too old for
// the protocol lists would otherwise run without them).
class OptionSetter {
 public:
  explicit OptionSetter(CURL* curl) : curl_(curl) {}

  // Sets `option` to `value` (a long, a curl_off_t or a pointer, as the
  // option takes), unless an earlier option was refused.
  template <typename T>
  void set(NamedOption option, T value) {
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>,
                  "the library reads a long, a curl_off_t or a pointer");
    if (refusal_) return;
    CURLcode rc = curlApi().easy_setopt(curl_, option.id, value);
    if (rc != CURLE_OK) {
      refusal_ = base::formatMessage("the HTTP library refused the option %s: %s",
                                     {option.name, curlApi().easy_strerror(rc)});
    }
  }

  // The cause naming the first option refused, if any was.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  CURL* curl_;
  std::optional<std::string> refusal_;
};

void setCertificateStores(OptionSetter& options) {
  const char* file = std::getenv("SSL_CERT_FILE");
  if (file != nullptr && *file != '\0') {
    options.set(NAMED_OPTION(CURLOPT_CAINFO), file);
    options.set(NAMED_OPTION(CURLOPT_PROXY_CAINFO), file);
  }
  const char* dir = std::getenv("SSL_CERT_DIR");
  if (dir != nullptr && *dir != '\0') {
    options.set(NAMED_OPTION(CURLOPT_CAPATH), dir);
    options.set(NAMED_OPTION(CURLOPT_PROXY_CAPATH), dir);
  }
}

// What one request sends, as the library is given it.
struct RequestParts {
  std::string curlUrl;  // the address the library connects to
  std::string target;   // the request target, as written on the request line
  std::string hostHeader;
  std::string proxyAddress;  // empty: no proxy
  CurlSlist headers;
  CurlSlist proxyHeaders;
  std::string agent;
};

// The Host header of a request for `url`, whose host in ASCII form is
// `asciiHost`.
base::Result<std::string> hostHeaderFor(const HttpUrl& url, const std::string& asciiHost) {
  std::string header = asciiHost;
  // An IPv6 zone is for this machine only, not for the server.
  if (size_t zone = header.find('%'); zone != std::string::npos && header[0] == '[') {
    header.erase(zone, header.find(']') - zone);
  }
  if (!url.port.empty()) {
    header += ':';
    header += url.port;
  }
  for (char c : header) {
    if (!isHostHeaderByte(c)) return base::Error{"invalid Host header"};
  }
  return header;
}

// The address the library is asked to connect to: scheme, host (an IPv6
// zone escaped), port and request target.
std::string curlUrlFor(const HttpUrl& url, const std::string& asciiHost, const std::string& target) {
  std::string out = url.scheme + "://";
  for (char c : asciiHost) {
    if (c == '%') {
      out += "%25";  // an IPv6 zone
    } else {
      out += c;
    }
  }
  if (!url.port.empty()) {
    out += ':';
    out += url.port;
  }
  out += target;
  return out;
}

// The header lines of a request: Host, Accept-Encoding, Authorization from
// the address's user information and Referer; the library's own Accept and
// Proxy-Connection are removed.
base::Result<CurlSlist> headerLinesFor(const HttpUrl& url, const std::string& hostHeader,
                                       const std::string& referer) {
  std::vector<std::string> lines = {"Host: " + hostHeader, "Accept-Encoding: gzip",
                                    "Accept:", "Proxy-Connection:"};
  if (url.hasUser) lines.push_back("Authorization: Basic " + base64(url.user + ":" + url.password));
  if (!referer.empty()) lines.push_back("Referer: " + referer);
  CurlSlist list;
  for (const std::string& line : lines) {
    curl_slist* next = curlApi().slist_append(list.get(), line.c_str());
    if (next == nullptr) return base::Error{kOutOfMemory};
    list.release();
    list.reset(next);
  }
  return list;
}

// Everything a GET for `url` sends, through `proxy` when it is set.
base::Result<RequestParts> requestParts(const HttpUrl& url, const std::optional<HttpUrl>& proxy,
                                        const std::string& referer) {
  base::Result<std::string> asciiHost = asciiHostName(url.host);
  if (!asciiHost) return asciiHost.error();
  base::Result<std::string> hostHeader = hostHeaderFor(url, asciiHost.value());
  if (!hostHeader) return hostHeader.error();
  RequestParts parts;
  parts.hostHeader = std::move(hostHeader.value());
  parts.target = requestTarget(url);
  parts.curlUrl = curlUrlFor(url, asciiHost.value(), parts.target);
  base::Result<CurlSlist> headers = headerLinesFor(url, parts.hostHeader, referer);
  if (!headers) return headers.error();
  parts.headers = std::move(headers.value());
  parts.proxyHeaders.reset(curlApi().slist_append(nullptr, "Proxy-Connection:"));
  if (proxy) {
    base::Result<std::string> address = curlProxyAddress(*proxy);
    if (!address) return address.error();
    parts.proxyAddress = std::move(address.value());
    // A plain request through an HTTP proxy names the whole address.
    if (url.scheme == "http" && proxy->scheme != "socks5") {
      parts.target = "http://" + parts.hostHeader + parts.target;
    }
  }
  parts.agent = userAgent();
  return parts;
}

// Gives the library the request `parts` and the callbacks that fill `ex`
// and enforce the session's time limits. Returns the cause naming the
// first option the library refused, if it refused one.
std::optional<std::string> setRequestOptions(Session& session, Exchange& ex, const RequestParts& parts,
                                             char* errorText) {
  OptionSetter options(session.curl.get());
  options.set(NAMED_OPTION(CURLOPT_URL), parts.curlUrl.c_str());
  options.set(NAMED_OPTION(CURLOPT_PROTOCOLS_STR), "http,https");
  // Redirects are followed by fetchPage, never by the library; should it
  // follow one, only to these.
  options.set(NAMED_OPTION(CURLOPT_REDIR_PROTOCOLS_STR), "http,https");
  options.set(NAMED_OPTION(CURLOPT_REQUEST_TARGET), parts.target.c_str());
  options.set(NAMED_OPTION(CURLOPT_PATH_AS_IS), 1L);
  options.set(NAMED_OPTION(CURLOPT_HTTPGET), 1L);
  options.set(NAMED_OPTION(CURLOPT_FOLLOWLOCATION), 0L);
  // Every request gets its own connection, so the connection-phase limits
  // always see the sockets it opened.
  options.set(NAMED_OPTION(CURLOPT_FRESH_CONNECT), 1L);
  options.set(NAMED_OPTION(CURLOPT_FORBID_REUSE), 1L);
  options.set(NAMED_OPTION(CURLOPT_HTTP_VERSION), static_cast<long>(CURL_HTTP_VERSION_2TLS));
  options.set(NAMED_OPTION(CURLOPT_HTTP_CONTENT_DECODING), 0L);
  options.set(NAMED_OPTION(CURLOPT_USERAGENT), parts.agent.c_str());
  options.set(NAMED_OPTION(CURLOPT_HTTPHEADER), parts.headers.get());
  options.set(NAMED_OPTION(CURLOPT_PROXYHEADER), parts.proxyHeaders.get());
  options.set(NAMED_OPTION(CURLOPT_HEADEROPT), static_cast<long>(CURLHEADER_SEPARATE));
  // Proxies are chosen here, never from curl's own reading of the
  // environment.
  options.set(NAMED_OPTION(CURLOPT_PROXY), parts.proxyAddress.c_str());
  options.set(NAMED_OPTION(CURLOPT_NOPROXY), "");
  options.set(NAMED_OPTION(CURLOPT_SUPPRESS_CONNECT_HEADERS), 1L);
  setCertificateStores(options);
  options.set(NAMED_OPTION(CURLOPT_NOSIGNAL), 1L);
  options.set(NAMED_OPTION(CURLOPT_ERRORBUFFER), errorText);
  options.set(NAMED_OPTION(CURLOPT_HEADERFUNCTION), &onHeader);
  options.set(NAMED_OPTION(CURLOPT_HEADERDATA), &ex);
  options.set(NAMED_OPTION(CURLOPT_WRITEFUNCTION), &onBody);
  options.set(NAMED_OPTION(CURLOPT_WRITEDATA), &ex);
  options.set(NAMED_OPTION(CURLOPT_NOPROGRESS), 0L);
  options.set(NAMED_OPTION(CURLOPT_XFERINFOFUNCTION), &onProgress);
  options.set(NAMED_OPTION(CURLOPT_XFERINFODATA), &session);
  if (ex.tunnel) {
    // The trace shows when CONNECT is sent; nothing of it is printed.
    options.set(NAMED_OPTION(CURLOPT_DEBUGFUNCTION), &onDebug);
    options.set(NAMED_OPTION(CURLOPT_DEBUGDATA), &ex);
    options.set(NAMED_OPTION(CURLOPT_VERBOSE), 1L);
  }
  options.set(NAMED_OPTION(CURLOPT_OPENSOCKETFUNCTION), &onOpenSocket);
  options.set(NAMED_OPTION(CURLOPT_OPENSOCKETDATA), &session);
  options.set(NAMED_OPTION(CURLOPT_CLOSESOCKETFUNCTION), &onCloseSocket);
  options.set(NAMED_OPTION(CURLOPT_CLOSESOCKETDATA), &session);
  return options.refusal();
}

#undef NAMED_OPTION

// What the transfer that filled `ex` and ended with `rc` came to;
// `errorText` holds the library's description of a failure.
Outcome outcomeOf(Exchange& ex, CURLcode rc, const char* errorText) {
  if (ex.redirect) return Outcome{Outcome::Kind::Redirect, std::move(ex.location), {}, {}};
  // The library takes a connection closed inside the header (after the
  // status line) for the end of a response without a body, or blames the
  // body; either way no response came.
  if (!ex.headersDone && ex.stopCause == nullptr && (rc == CURLE_OK || rc == CURLE_PARTIAL_FILE)) {
    return requestError("connection closed before the end of the response header");
  }
  if (ex.readError) return Outcome{Outcome::Kind::ReadError, {}, {}, ex.readError->message};
  if (rc != CURLE_OK) {
    if (ex.stopCause != nullptr) return requestError(ex.stopCause);
    std::string cause = errorText[0] != '\0' ? std::string(errorText) : curlApi().easy_strerror(rc);
    // The library's only limit before the header is done is the length of
    // a header line, which it reports as running out of memory.
    if (rc == CURLE_OUT_OF_MEMORY && !ex.headersDone && errorText[0] == '\0') {
      cause = "response header too large";
    }
    // An HTTP/2 stream that the server resets has had its request; when the
    // reset comes in the same read as the header and part of the body, the
    // library drops the header unseen. So a reset is always a failed read of
    // the response, whatever the timing.
    if (!ex.headersDone && rc != CURLE_HTTP2_STREAM) return requestError(cause);
    if (rc == CURLE_PARTIAL_FILE) cause = "unexpected EOF";
    return Outcome{Outcome::Kind::ReadError, {}, {}, cause};
  }
  if (ex.gzip) {
    if (base::Result<void> r = ex.gzip->finish(); !r) {
      return Outcome{Outcome::Kind::ReadError, {}, {}, r.error().message};
    }
  }
  return Outcome{Outcome::Kind::Body, {}, std::move(ex.body), {}};
}

// Sends one GET for `url` and reads its response.
Outcome sendRequest(Session& session, const HttpUrl& url, const std::string& referer,
                    const ProxySelector& proxies) {
  if (url.scheme != "http" && url.scheme != "https") {
    return requestError(base::formatMessage("unsupported protocol scheme %q", {url.scheme}));
  }
  if (url.host.empty()) return requestError("no Host in request URL");
  base::Result<std::optional<HttpUrl>> proxy = proxies.proxyFor(url);
  if (!proxy) return requestError(proxy.error().message);
  base::Result<RequestParts> parts = requestParts(url, proxy.value(), referer);
  if (!parts) return requestError(parts.error().message);

  CURL* curl = session.curl.get();
  curlApi().easy_reset(curl);
  Exchange ex;
  ex.curl = curl;
  // A handshake with an https proxy is held to the same limit.
  ex.proxyTls = proxy.value() && proxy.value()->scheme == "https";
  ex.tls = url.scheme == "https" || ex.proxyTls;
  ex.tunnel = url.scheme == "https" && proxy.value() && proxy.value()->scheme != "socks5";
  char errorText[CURL_ERROR_SIZE] = {};
  if (std::optional<std::string> refusal = setRequestOptions(session, ex, parts.value(), errorText)) {
    // Forget the options set so far: they point into this frame.
    curlApi().easy_reset(curl);
    return requestError(std::move(*refusal));
  }
  session.exchange = &ex;
  ex.start = Clock::now();
  CURLcode rc = curlApi().easy_perform(curl);
  session.exchange = nullptr;
  // Forget the options that point into this frame; the connection is
  // closed already.
  curlApi().easy_reset(curl);
  return outcomeOf(ex, rc, errorText);
}

base::Error getError(const std::string& address, std::string_view cause) {
  return base::wrapError("Get %q: %s", {address, cause});
}

// The proxies of the environment, read when the first request is made,
// once for the process.
const ProxySelector& environmentProxies() {
  static const ProxySelector proxies(proxyEnvFromEnvironment());
  return proxies;
}

// The fetch behind every form of fetchPage.
base::Result<base::TextBuffer> fetchWatched(std::string_view source, const ProxySelector& proxies,
                                            const FetchLimits& limits, const base::ReadWatch* watch) {
  base::Result<HttpUrl> parsed = parseUrl(urlCandidate(source));
  if (!parsed) return parsed.error();
  HttpUrl url = std::move(parsed.value());

  if (base::Result<const CurlApi*> api = loadCurlApi(); !api) {
    return getError(formatUrl(url, UrlForm::Display), api.error().message);
  }
  Session session(limits);
  session.watch = watch;
  session.curl.reset(curlApi().easy_init());
  if (!session.curl) return getError(formatUrl(url, UrlForm::Display), "cannot create a request");

  std::string referer;
  for (int requests = 1;; ++requests) {
    Outcome out = sendRequest(session, url, referer, proxies);
    switch (out.kind) {
      case Outcome::Kind::Body: return std::move(out.body);
      case Outcome::Kind::ReadError: return base::Error{out.cause};
      case Outcome::Kind::RequestError: return getError(formatUrl(url, UrlForm::Display), out.cause);
      case Outcome::Kind::Redirect: break;
    }
    base::Result<HttpUrl> ref = parseUrl(out.location);
    if (!ref) {
      return getError(formatUrl(url, UrlForm::Display),
                      base::formatMessage("failed to parse Location header %q: %v",
                                          {maskPassword(out.location), ref.error()}));
    }
    HttpUrl next = resolveUrl(url, ref.value());
    if (requests >= kMaxRequests) {
      return getError(maskPassword(out.location), "stopped after 10 redirects");
    }
    // No Referer from a secure page to a plain one.
    referer = url.scheme == "https" && next.scheme == "http" ? std::string() : formatUrl(url, UrlForm::Referer);
    url = std::move(next);
  }
}

}  // namespace

HttpGlobal::HttpGlobal() = default;
HttpGlobal::~HttpGlobal() { unloadCurlApi(); }

base::Result<base::TextBuffer> fetchPage(std::string_view source) {
  return fetchWatched(source, environmentProxies(), FetchLimits{}, nullptr);
}

base::Result<base::TextBuffer> fetchPage(std::string_view source, const ProxySelector& proxies) {
  return fetchWatched(source, proxies, FetchLimits{}, nullptr);
}

base::Result<base::TextBuffer> fetchPage(std::string_view source, const ProxySelector& proxies,
                                         const FetchLimits& limits) {
  return fetchWatched(source, proxies, limits, nullptr);
}

base::Result<base::TextBuffer> fetchPage(std::string_view source, const base::ReadWatch& watch) {
  return fetchWatched(source, environmentProxies(), FetchLimits{}, &watch);
}

}  // namespace net
