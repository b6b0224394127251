// fetchPage against real servers started here on loopback: a plain and a
// TLS HTTP/1.1 server (tests/support/http_test_server.py), an HTTP/2 server
// (nghttpd), an HTTP proxy, a SOCKS5 proxy and a TLS proxy
// (tests/support/http_test_proxy.py), with certificates from a throw-away
// certificate authority made with the openssl tool. Each test checks what
// the servers received as well as what fetchPage returned.

#include "net/fetch_page.hpp"
#include "net/curl_api.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/format_message.hpp"
#include "support/child_process.hpp"
#include "support/run_binary.hpp"
#include "support/sanitizers.hpp"

namespace net {
namespace {

using testing_support::ChildProcess;

const std::string kPage = "<html><body><p>page</p></body></html>";

// Time limits short enough for the tests that wait them out.
constexpr FetchLimits kShortLimits{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};

std::string userAgent() {
  const net::CurlApi* api = net::loadCurlApi().value();
  return std::string("libcurl/") + api->version_info(CURLVERSION_NOW)->version;
}

// Sets an environment variable for one scope and puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The request heads in a server's log, in the order they came.
std::vector<std::string> requestsIn(const std::string& path) {
  std::string log = testing_support::readWholeFile(path);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n\r\n", start);
    if (end == std::string::npos) break;
    out.push_back(log.substr(start, end + 2 - start));
    start = end + 4;
  }
  return out;
}

void clearLog(const std::string& path) { std::ofstream(path, std::ios::trunc); }

// A header field's value in a request head, or nothing.
std::optional<std::string> field(const std::string& head, const std::string& name) {
  std::string key = "\r\n" + name + ": ";
  size_t at = head.find(key);
  if (at == std::string::npos) return std::nullopt;
  size_t start = at + key.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

std::string firstLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

// The servers of the whole suite.
struct Servers {
  std::string dir;
  std::string python;
  std::string openssl;
  std::string nghttpd;

  ChildProcess plain;
  int plainPort = 0;
  std::string plainLog;

  bool tlsReady = false;
  std::string caFile;
  ChildProcess tls, untrusted, wrongHost;
  int tlsPort = 0, untrustedPort = 0, wrongHostPort = 0;
  std::string tlsLog;

  ChildProcess h2;
  int h2Port = 0;
  std::string h2Log;

  // HTTP/2 servers whose streams fail inside the body, the frames sent at
  // once or spaced out.
  ChildProcess h2Burst, h2Spaced;
  int h2BurstPort = 0, h2SpacedPort = 0;

  ChildProcess proxy, socks, tlsProxy;
  int proxyPort = 0, socksPort = 0, tlsProxyPort = 0;
  std::string proxyLog;

  int stallFd = -1;  // listens and never accepts
  int stallPort = 0;

  // Listens with a queue of one, filled by `fillerFd`: a connection to it
  // is never completed.
  int fullFd = -1, fillerFd = -1;
  int fullPort = 0;

  std::optional<EnvGuard> certFile;
  std::optional<EnvGuard> certDir;
  std::unique_ptr<HttpGlobal> http;

  ~Servers() {
    for (int fd : {stallFd, fullFd, fillerFd}) {
      if (fd >= 0) close(fd);
    }
    for (ChildProcess* p :
         {&plain, &tls, &untrusted, &wrongHost, &h2, &h2Burst, &h2Spaced, &proxy, &socks, &tlsProxy}) {
      p->stop();
    }
    if (!dir.empty()) testing_support::removeTree(dir);
  }

  // Starts one of the Python scripts and returns the port it printed.
  int startScript(ChildProcess& child, const std::string& script, std::vector<std::string> args) {
    std::vector<std::string> argv = {python, std::string(SIVO_SOURCE_DIR) + "/tests/support/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!child.start(argv, dir + "/" + script + ".err")) return 0;
    std::optional<std::string> line = child.readLine(15000);
    if (!line || !line->starts_with("PORT ")) return 0;
    return std::atoi(line->c_str() + 5);
  }

  bool run(const std::vector<std::string>& argv) { return testing_support::runProgram(argv) == 0; }

  bool makeCa(const std::string& name) {
    return run({openssl,
                "req",
                "-x509",
                "-newkey",
                "ec",
                "-pkeyopt",
                "ec_paramgen_curve:prime256v1",
                "-nodes",
                "-keyout",
                dir + "/" + name + ".key",
                "-out",
                dir + "/" + name + ".pem",
                "-days",
                "2",
                "-subj",
                "/CN=" + name,
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"});
  }

  bool makeCert(const std::string& name, const std::string& ca, const std::string& san) {
    std::string base = dir + "/" + name;
    std::ofstream(base + ".ext") << "subjectAltName=" << san
                                 << "\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n";
    return run({openssl, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", base + ".key", "-out", base + ".csr", "-subj", "/CN=" + name}) &&
           run({openssl, "x509", "-req", "-in", base + ".csr", "-CA", dir + "/" + ca + ".pem", "-CAkey",
                dir + "/" + ca + ".key", "-CAcreateserial", "-out", base + ".pem", "-days", "2", "-extfile",
                base + ".ext"});
  }

  // Starts the plain server; the others start when a test first needs them.
  void start() {
    python = testing_support::findProgram("python3");
    openssl = testing_support::findProgram("openssl");
    nghttpd = testing_support::findProgram("nghttpd");
    if (nghttpd.empty() && access("/usr/sbin/nghttpd", X_OK) == 0) nghttpd = "/usr/sbin/nghttpd";
    dir = testing_support::makeTempDir();
    if (python.empty() || dir.empty()) return;
    http = std::make_unique<HttpGlobal>();
    plainLog = dir + "/plain.log";
    tlsLog = dir + "/tls.log";
    proxyLog = dir + "/proxy.log";
    plainPort = startScript(plain, "http_test_server.py", {plainLog});
  }

  bool tlsTried = false;
  void startTls() {
    if (tlsTried) return;
    tlsTried = true;
    if (openssl.empty() || plainPort <= 0) return;
    if (!makeCa("ca") || !makeCa("other-ca") ||
        !makeCert("server", "ca", "DNS:localhost,DNS:example.test,IP:127.0.0.1") ||
        !makeCert("wrong-host", "ca", "DNS:other.test") ||
        !makeCert("untrusted", "other-ca", "DNS:localhost,IP:127.0.0.1")) {
      return;
    }
    std::string ignored = dir + "/ignored.log";
    tlsPort = startScript(tls, "http_test_server.py", {tlsLog, "--tls", dir + "/server.pem", dir + "/server.key"});
    untrustedPort = startScript(untrusted, "http_test_server.py",
                                {ignored, "--tls", dir + "/untrusted.pem", dir + "/untrusted.key"});
    wrongHostPort = startScript(wrongHost, "http_test_server.py",
                                {ignored, "--tls", dir + "/wrong-host.pem", dir + "/wrong-host.key"});
    caFile = dir + "/ca.pem";
    tlsReady = tlsPort > 0 && untrustedPort > 0 && wrongHostPort > 0;
    certFile.emplace("SSL_CERT_FILE", caFile.c_str());
    certDir.emplace("SSL_CERT_DIR", nullptr);
  }

  bool h2Tried = false;
  void startH2() {
    startTls();
    if (h2Tried || !tlsReady || nghttpd.empty()) return;
    h2Tried = true;
    std::string root = dir + "/h2root";
    std::filesystem::create_directory(root);
    std::ofstream(root + "/index.html") << "<p>over h2</p>";
    h2Log = dir + "/h2.log";
    int port = testing_support::freeLoopbackPort();
    if (h2.start({nghttpd, "-v", "-a", "127.0.0.1", "-d", root, std::to_string(port), dir + "/server.key",
                  dir + "/server.pem"},
                 dir + "/h2.err", h2Log) &&
        testing_support::waitForPort(port, 10000)) {
      h2Port = port;
    }
  }

  bool h2ResetTried = false;
  void startH2Reset() {
    startTls();
    if (h2ResetTried || !tlsReady) return;
    h2ResetTried = true;
    std::string cert = dir + "/server.pem", key = dir + "/server.key";
    h2BurstPort = startScript(h2Burst, "h2_test_server.py", {cert, key, "0"});
    h2SpacedPort = startScript(h2Spaced, "h2_test_server.py", {cert, key, "0.3"});
  }

  bool proxiesTried = false;
  void startProxies() {
    startTls();
    if (proxiesTried || !tlsReady) return;
    proxiesTried = true;
    std::string hp = std::to_string(plainPort), tp = std::to_string(tlsPort);
    proxyPort = startScript(proxy, "http_test_proxy.py", {proxyLog, hp, tp});
    socksPort = startScript(socks, "http_test_proxy.py", {proxyLog, hp, tp, "--socks5"});
    tlsProxyPort = startScript(tlsProxy, "http_test_proxy.py",
                               {proxyLog, hp, tp, "--tls", dir + "/server.pem", dir + "/server.key"});
  }

  // A socket listening on a free loopback port with a queue of `backlog`
  // connections; `port` is set when it listens.
  static int listenOnLoopback(int backlog, int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, backlog) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port = ntohs(addr.sin_port);
    }
    return fd;
  }

  void startStall() {
    if (stallFd < 0) stallFd = listenOnLoopback(8, stallPort);
  }

  void startFull() {
    if (fullFd >= 0) return;
    int port = 0;
    fullFd = listenOnLoopback(0, port);
    if (port <= 0) return;
    fillerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fillerFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) fullPort = port;
  }
};

Servers* servers = nullptr;

class FetchPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    servers = new Servers();
    servers->start();
  }
  static void TearDownTestSuite() {
    delete servers;
    servers = nullptr;
  }

  void SetUp() override {
    if (servers->plainPort <= 0) GTEST_SKIP() << "python3 is not available";
    clearLog(servers->plainLog);
    clearLog(servers->tlsLog);
    clearLog(servers->proxyLog);
  }

  void needTls() {
    servers->startTls();
    if (!servers->tlsReady) GTEST_SKIP() << "openssl is not available";
  }
  void needProxies() {
    servers->startProxies();
    needTls();
    if (servers->proxyPort <= 0 || servers->socksPort <= 0 || servers->tlsProxyPort <= 0) {
      GTEST_SKIP() << "the test proxies did not start";
    }
  }

  static std::string plain(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(servers->plainPort) + path;
  }
  static std::string secure(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(servers->tlsPort) + path;
  }

  static base::Result<base::TextBuffer> fetch(const std::string& source, ProxyEnv env = {},
                                              const FetchLimits& limits = {}) {
    ProxySelector proxies(std::move(env));
    return fetchPage(source, proxies, limits);
  }

  static std::string body(const base::Result<base::TextBuffer>& r) {
    if (!r) return "ERROR: " + r.error().message;
    return std::string(r.value().view());
  }
  static std::string error(const base::Result<base::TextBuffer>& r) {
    if (r) return "BODY: " + std::string(r.value().view());
    return r.error().message;
  }
};

// Any response is the document, whatever its status; gzip bodies are
// decoded and other encodings passed on raw.
TEST_F(FetchPageTest, Bodies) {
  struct Case {
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"/page", kPage},
      {"", kPage},
      {"/status/404", "<h1>status 404</h1>"},
      {"/status/500", "<h1>status 500</h1>"},
      {"/gzip", kPage},
      {"/gzip?enc=GZip", kPage},
      {"/gzip-multi", "<p>one</p><p>two</p>"},
      {"/gzip-chunked", kPage},
      {"/br", std::string("\x8b\x02\x80raw-br-bytes\x03")},
      {"/no-location", "<p>no location</p>"},
      {"/to?code=300&loc=/page", "<p>moved</p>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(body(fetch(plain(c.path))), c.body) << c.path;
  }
  // A deflate body arrives as the compressed bytes.
  std::string deflated = body(fetch(plain("/deflate")));
  uLongf size = 1000;
  std::string inflated(size, '\0');
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       reinterpret_cast<const Bytef*>(deflated.data()), static_cast<uLong>(deflated.size())),
            Z_OK)
      << deflated;
  EXPECT_EQ(inflated.substr(0, size), kPage);
  EXPECT_EQ(requestsIn(servers->plainLog).size(), 12u);
}

// A body that cannot be read whole is a read error, without the "Get" form.
TEST_F(FetchPageTest, ReadErrors) {
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"/gzip-truncated", "unexpected EOF"},
      {"/gzip-garbage", "gzip: incorrect header check"},
      {"/cut", "unexpected EOF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error(fetch(plain(c.path))), c.message) << c.path;
  }
}

// The request carries exactly Host, User-Agent, Accept-Encoding and, from
// user information, Authorization; the fragment is never sent.
TEST_F(FetchPageTest, RequestHead) {
  std::string port = std::to_string(servers->plainPort);
  std::string got = body(fetch("http://us%20er:p%40ss@127.0.0.1:" + port + "/echo?a=b&c#frag"));
  std::string want = "GET /echo?a=b&c HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nUser-Agent: " + userAgent() +
                     "\r\nAccept-Encoding: gzip\r\nAuthorization: Basic dXMgZXI6cEBzcw==\r\n";
  EXPECT_EQ(got, want);
  EXPECT_EQ(requestsIn(servers->plainLog), std::vector<std::string>{want});

  // User information without a password.
  got = body(fetch("http://user@127.0.0.1:" + port + "/echo"));
  EXPECT_EQ(field(got, "Authorization"), "Basic dXNlcjo=");
}

// The request target is the path as RFC 3986 escapes it, "/" for none.
TEST_F(FetchPageTest, RequestTarget) {
  struct Case {
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {"", "GET / HTTP/1.1"},
      {"/echo/a%2Fb/c d", "GET /echo/a%2Fb/c%20d HTTP/1.1"},
      {"/echo/\xc3\xa9\"<>", "GET /echo/%C3%A9%22%3C%3E HTTP/1.1"},
      {"/echo/./x/../y", "GET /echo/./x/../y HTTP/1.1"},
      {"/echo?", "GET /echo? HTTP/1.1"},
      {"/echo?q=a b", "GET /echo?q=a%20b HTTP/1.1"},
      {"/echo?q=%zz/?x", "GET /echo?q=%zz/?x HTTP/1.1"},
  };
  for (const Case& c : cases) {
    clearLog(servers->plainLog);
    base::Result<base::TextBuffer> r = fetch(plain(c.path));
    ASSERT_TRUE(r) << r.error().message;
    std::vector<std::string> seen = requestsIn(servers->plainLog);
    ASSERT_EQ(seen.size(), 1u) << c.path;
    EXPECT_EQ(firstLine(seen[0]), c.line) << c.path;
  }
}

// Redirects are followed with our own rules: ten requests at most, each
// with the previous address as Referer.
TEST_F(FetchPageTest, RedirectChains) {
  struct Case {
    int hops;
    std::string result;  // the body, or the error
    size_t requests;
  };
  std::string port = std::to_string(servers->plainPort);
  const Case cases[] = {
      {0, "<p>end of chain</p>", 1},
      {9, "<p>end of chain</p>", 10},
      {10, "Get \"/chain/0\": stopped after 10 redirects", 10},
      {11, "Get \"/chain/1\": stopped after 10 redirects", 10},
  };
  for (const Case& c : cases) {
    clearLog(servers->plainLog);
    base::Result<base::TextBuffer> r = fetch(plain("/chain/" + std::to_string(c.hops)));
    EXPECT_EQ(r ? body(r) : error(r), c.result) << c.hops;
    std::vector<std::string> seen = requestsIn(servers->plainLog);
    ASSERT_EQ(seen.size(), c.requests) << c.hops;
    EXPECT_EQ(field(seen[0], "Referer"), std::nullopt);
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_EQ(firstLine(seen[i]), "GET /chain/" + std::to_string(c.hops - i) + " HTTP/1.1");
      EXPECT_EQ(field(seen[i], "Referer"),
                "http://127.0.0.1:" + port + "/chain/" + std::to_string(c.hops - i + 1));
    }
  }
}

// Each redirect status with a Location is followed; the location is
// resolved against the current address.
TEST_F(FetchPageTest, RedirectStatusesAndLocations) {
  struct Case {
    std::string path;
    std::string target;  // request line of the second request
    std::string referer;
  };
  std::string hp = "127.0.0.1:" + std::to_string(servers->plainPort);
  const Case cases[] = {
      {"/to?code=301&loc=/echo", "GET /echo HTTP/1.1", "http://" + hp + "/to?code=301&loc=/echo"},
      {"/to?code=302&loc=echo%3Fx", "GET /echo?x HTTP/1.1", "http://" + hp + "/to?code=302&loc=echo%3Fx"},
      {"/a/b/to?code=303&loc=../echo", "GET /a/echo HTTP/1.1", "http://" + hp + "/a/b/to?code=303&loc=../echo"},
      {"/to?code=307&loc=http://" + hp + "/echo%23f", "GET /echo HTTP/1.1",
       "http://" + hp + "/to?code=307&loc=http://" + hp + "/echo%23f"},
      {"/to?code=308&loc=//" + hp + "/echo", "GET /echo HTTP/1.1",
       "http://" + hp + "/to?code=308&loc=//" + hp + "/echo"},
  };
  for (const Case& c : cases) {
    clearLog(servers->plainLog);
    base::Result<base::TextBuffer> r = fetch(plain(c.path) + "#top");
    ASSERT_TRUE(r) << c.path << ": " << r.error().message;
    std::vector<std::string> seen = requestsIn(servers->plainLog);
    ASSERT_EQ(seen.size(), 2u) << c.path;
    EXPECT_EQ(firstLine(seen[1]), c.target) << c.path;
    EXPECT_EQ(field(seen[1], "Referer"), c.referer) << c.path;
    EXPECT_EQ(body(r), seen[1]);
  }
}

// A Location that does not parse, or names no web address, fails.
TEST_F(FetchPageTest, BadLocations) {
  struct Case {
    std::string path;
    std::string message;
  };
  std::string base = plain("");
  const Case cases[] = {
      {"/raw-location?loc=http://[::1", "Get \"" + base +
                                            "/raw-location?loc=http://[::1\": failed to parse Location header "
                                            "\"http://[::1\": parse \"http://[::1\": missing ']' in host"},
      {"/raw-location?loc=a%01b", "Get \"" + base +
                                      "/raw-location?loc=a%01b\": failed to parse Location header \"a\\x01b\": "
                                      "parse \"a\\x01b\": invalid control character in URL"},
      {"/raw-location?loc=http://u:pw@x:y/",
       "Get \"" + base +
           "/raw-location?loc=http://u:pw@x:y/\": failed to parse Location header "
           "\"http://u:***@x:y/\": parse \"http://u:***@x:y/\": invalid port \":y\" after host"},
      {"/to?loc=ftp://example.test/x", "Get \"ftp://example.test/x\": unsupported protocol scheme \"ftp\""},
      {"/to?loc=http:///x", "Get \"http:///x\": no Host in request URL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error(fetch(plain(c.path))), c.message) << c.path;
  }
}

// Credentials of the first address go along to the same host only; the
// Referer never shows them.
TEST_F(FetchPageTest, RedirectCredentials) {
  std::string port = std::to_string(servers->plainPort);
  struct Case {
    std::string loc;
    std::optional<std::string> authorization;
  };
  const Case cases[] = {
      {"/echo", "Basic dTpw"},
      {"http://127.0.0.1:" + port + "/echo", std::nullopt},
      {"http://localhost:" + port + "/echo", std::nullopt},
      {"http://x:y@localhost:" + port + "/echo", "Basic eDp5"},
  };
  for (const Case& c : cases) {
    std::string got = body(fetch("http://u:p@127.0.0.1:" + port + "/to?loc=" + c.loc));
    EXPECT_EQ(field(got, "Authorization"), c.authorization) << c.loc << "\n" << got;
    EXPECT_EQ(field(got, "Referer"), "http://127.0.0.1:" + port + "/to?loc=" + c.loc) << c.loc;
  }
}

// Errors name the address in escaped form, with a password as "***".
TEST_F(FetchPageTest, RequestErrorAddress) {
  struct Case {
    std::string source;
    std::string prefix;
  };
  const Case cases[] = {
      {"http://user:secret@127.0.0.1:1/a b#frag", "Get \"http://user:***@127.0.0.1:1/a%20b#frag\": "},
      {"127.0.0.1:1/\xc3\xa9", "Get \"https://127.0.0.1:1/%C3%A9\": "},
      {"<p>hi</p>", "Get \"https://<p>hi</p%3E\": "},
  };
  for (const Case& c : cases) {
    std::string message = error(fetch(c.source));
    EXPECT_TRUE(message.starts_with(c.prefix)) << message;
    EXPECT_GT(message.size(), c.prefix.size()) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
}

// Certificates are checked against the trusted authorities and the host
// name; SSL_CERT_FILE and SSL_CERT_DIR choose the authorities.
TEST_F(FetchPageTest, Tls) {
  needTls();
  std::string tp = std::to_string(servers->tlsPort);
  std::string got = body(fetch("https://localhost:" + tp + "/echo"));
  EXPECT_EQ(got, "GET /echo HTTP/1.1\r\nHost: localhost:" + tp + "\r\nUser-Agent: " + userAgent() +
                     "\r\nAccept-Encoding: gzip\r\n");
  EXPECT_EQ(body(fetch(secure("/gzip"))), kPage);

  struct Case {
    int port;
    std::string what;
  };
  const Case bad[] = {{servers->untrustedPort, "untrusted"}, {servers->wrongHostPort, "wrong host"}};
  for (const Case& c : bad) {
    std::string address = "https://127.0.0.1:" + std::to_string(c.port) + "/";
    std::string message = error(fetch(address));
    EXPECT_TRUE(message.starts_with("Get \"" + address + "\": ")) << c.what << ": " << message;
  }

  // Without our authority the trusted server is refused too...
  {
    EnvGuard file("SSL_CERT_FILE", nullptr);
    EXPECT_TRUE(error(fetch(secure("/"))).starts_with("Get \"" + secure("/") + "\": "));
  }
  // ...and a directory of hashed certificates serves as well.
  std::string certs = servers->dir + "/certs";
  std::filesystem::create_directory(certs);
  std::filesystem::copy_file(servers->caFile, certs + "/ca.pem");
  ASSERT_TRUE(servers->run({servers->openssl, "rehash", certs}));
  {
    EnvGuard file("SSL_CERT_FILE", nullptr);
    EnvGuard dir("SSL_CERT_DIR", certs.c_str());
    EXPECT_EQ(body(fetch(secure("/page"))), kPage);
  }
}

// Redirects between the two schemes: no Referer from https to http.
TEST_F(FetchPageTest, CrossSchemeRedirects) {
  needTls();
  std::string got = body(fetch(secure("/to?loc=" + plain("/echo"))));
  EXPECT_EQ(firstLine(got), "GET /echo HTTP/1.1");
  EXPECT_EQ(field(got, "Referer"), std::nullopt) << got;

  got = body(fetch(plain("/to?loc=" + secure("/echo"))));
  EXPECT_EQ(firstLine(got), "GET /echo HTTP/1.1");
  EXPECT_EQ(field(got, "Referer"), plain("/to?loc=" + secure("/echo")));
}

// A server that takes the connection but never answers the TLS handshake
// is given up after the handshake limit (ten seconds, shortened here).
TEST_F(FetchPageTest, HandshakeTimeLimit) {
  servers->startStall();
  ASSERT_GT(servers->stallPort, 0);
  std::string address = "https://127.0.0.1:" + std::to_string(servers->stallPort) + "/";
  EXPECT_EQ(error(fetch(address, {}, kShortLimits)), "Get \"" + address + "\": TLS handshake timeout");
}

// A server that never completes the TCP handshake (its queue of
// connections is full, so the connection request goes unanswered) is given
// up after the connection limit (thirty seconds, shortened here), with a
// cause that names the limit.
TEST_F(FetchPageTest, ConnectTimeLimit) {
  servers->startFull();
  ASSERT_GT(servers->fullPort, 0);
  std::string address = "http://127.0.0.1:" + std::to_string(servers->fullPort) + "/";
  const FetchLimits limits{std::chrono::seconds(1), std::chrono::milliseconds(300)};
  EXPECT_EQ(error(fetch(address, {}, limits)), "Get \"" + address + "\": connection timed out after 1 second");
}

// Over TLS the client offers HTTP/2; nghttpd speaks nothing else.
TEST_F(FetchPageTest, Http2) {
  servers->startH2();
  needTls();
  if (servers->h2Port <= 0) GTEST_SKIP() << "nghttpd is not available";
  std::string hp = "127.0.0.1:" + std::to_string(servers->h2Port);
  EXPECT_EQ(body(fetch("https://" + hp + "/index.html#x")), "<p>over h2</p>");
  std::string log = testing_support::readWholeFile(servers->h2Log);
  for (const std::string& want :
       {std::string(":method: GET"), std::string(":path: /index.html"), ":authority: " + hp,
        "user-agent: " + userAgent(), std::string("accept-encoding: gzip")}) {
    EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
  }
  EXPECT_EQ(log.find("accept: "), std::string::npos) << log;
  // An error page over HTTP/2 is the document too.
  EXPECT_NE(body(fetch("https://" + hp + "/missing")).find("404 Not Found"), std::string::npos);
  EXPECT_EQ(log.find("/index.html#"), std::string::npos) << log;
}

// An HTTP/2 stream reset after the response header is a failed body read,
// whether the frames come at once or apart.
TEST_F(FetchPageTest, Http2StreamResetInTheBody) {
  servers->startH2Reset();
  needTls();
  if (servers->h2BurstPort <= 0 || servers->h2SpacedPort <= 0) GTEST_SKIP() << "the HTTP/2 servers did not start";
  for (int port : {servers->h2BurstPort, servers->h2SpacedPort}) {
    EXPECT_EQ(error(fetch("https://127.0.0.1:" + std::to_string(port) + "/")),
              "HTTP/2 stream 1 was not closed cleanly: INTERNAL_ERROR (err 2)")
        << port;
  }
}

// Plain requests go through an HTTP proxy in absolute form; names are
// sent in their ASCII form; an empty port is dropped from Host.
TEST_F(FetchPageTest, HttpProxy) {
  needProxies();
  std::string proxy = "127.0.0.1:" + std::to_string(servers->proxyPort);
  struct Case {
    std::string proxyValue;
    std::string source;
    std::string requestLine;
    std::string host;
    std::optional<std::string> proxyAuthorization;
  };
  const Case cases[] = {
      {"http://" + proxy, "http://example.test/echo?q", "GET http://example.test/echo?q HTTP/1.1", "example.test",
       std::nullopt},
      {proxy, "http://example.test:/echo", "GET http://example.test/echo HTTP/1.1", "example.test", std::nullopt},
      {"http://pu:pp@" + proxy, "http://example.test:8080/echo", "GET http://example.test:8080/echo HTTP/1.1",
       "example.test:8080", "Basic cHU6cHA="},
      {"http://" + proxy,
       "http://b\xc3\xbc"
       "cher.example/echo",
       "GET http://xn--bcher-kva.example/echo HTTP/1.1", "xn--bcher-kva.example", std::nullopt},
      {"https://127.0.0.1:" + std::to_string(servers->tlsProxyPort), "http://example.test/echo",
       "GET http://example.test/echo HTTP/1.1", "example.test", std::nullopt},
  };
  for (const Case& c : cases) {
    clearLog(servers->proxyLog);
    clearLog(servers->plainLog);
    ProxyEnv env;
    env.httpProxy = c.proxyValue;
    std::string got = body(fetch(c.source, env));
    std::vector<std::string> seen = requestsIn(servers->proxyLog);
    ASSERT_EQ(seen.size(), 1u) << c.source << "\n" << got;
    EXPECT_EQ(firstLine(seen[0]), c.requestLine);
    EXPECT_EQ(field(seen[0], "Host"), c.host);
    EXPECT_EQ(field(seen[0], "User-Agent"), userAgent());
    EXPECT_EQ(field(seen[0], "Accept-Encoding"), "gzip");
    EXPECT_EQ(field(seen[0], "Proxy-Authorization"), c.proxyAuthorization);
    EXPECT_EQ(field(seen[0], "Accept"), std::nullopt);
    EXPECT_EQ(field(seen[0], "Proxy-Connection"), std::nullopt);
    // What the proxy forwarded reached the server.
    EXPECT_EQ(field(got, "Host"), c.host) << got;
    EXPECT_EQ(requestsIn(servers->plainLog).size(), 1u);
  }
}

// Secure requests go through an HTTP proxy by a CONNECT tunnel, or through
// a SOCKS5 proxy that is given the host name.
TEST_F(FetchPageTest, TunnelingProxies) {
  needProxies();
  struct Case {
    std::string proxyValue;
    std::string logLine;
    std::optional<std::string> proxyAuthorization;
  };
  std::string proxy = "127.0.0.1:" + std::to_string(servers->proxyPort);
  const Case cases[] = {
      {"http://" + proxy, "CONNECT example.test:443 HTTP/1.1", std::nullopt},
      {"http://pu:pp@" + proxy, "CONNECT example.test:443 HTTP/1.1", "Basic cHU6cHA="},
      {"socks5://127.0.0.1:" + std::to_string(servers->socksPort), "SOCKS5 CONNECT example.test:443",
       std::nullopt},
      {"https://127.0.0.1:" + std::to_string(servers->tlsProxyPort), "CONNECT example.test:443 HTTP/1.1",
       std::nullopt},
  };
  for (const Case& c : cases) {
    clearLog(servers->proxyLog);
    ProxyEnv env;
    env.httpsProxy = c.proxyValue;
    env.cgi = true;  // refuses only plain-address proxies
    std::string got = body(fetch("https://example.test/echo", env));
    EXPECT_EQ(got, "GET /echo HTTP/1.1\r\nHost: example.test\r\nUser-Agent: " + userAgent() +
                       "\r\nAccept-Encoding: gzip\r\n")
        << c.proxyValue;
    std::vector<std::string> seen = requestsIn(servers->proxyLog);
    ASSERT_EQ(seen.size(), 1u) << c.proxyValue;
    EXPECT_EQ(firstLine(seen[0]), c.logLine);
    if (c.logLine.starts_with("CONNECT")) {
      EXPECT_EQ(field(seen[0], "Host"), "example.test:443");
      EXPECT_EQ(field(seen[0], "Proxy-Authorization"), c.proxyAuthorization);
      EXPECT_EQ(field(seen[0], "Proxy-Connection"), std::nullopt);
      EXPECT_EQ(field(seen[0], "Accept-Encoding"), std::nullopt);
    }
  }
}

// A SOCKS5 proxy carries plain requests too, in origin form.
TEST_F(FetchPageTest, SocksProxyForPlainAddresses) {
  needProxies();
  ProxyEnv env;
  env.httpProxy = "socks5://127.0.0.1:" + std::to_string(servers->socksPort);
  std::string got = body(fetch("http://example.test/echo", env));
  EXPECT_EQ(got, "GET /echo HTTP/1.1\r\nHost: example.test\r\nUser-Agent: " + userAgent() +
                     "\r\nAccept-Encoding: gzip\r\n");
  std::vector<std::string> seen = requestsIn(servers->proxyLog);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(firstLine(seen[0]), "SOCKS5 CONNECT example.test:80");
}

// Loopback hosts and excluded hosts are reached directly; each request of
// a chain chooses for itself.
TEST_F(FetchPageTest, ProxyBypass) {
  needProxies();
  ProxyEnv env;
  env.httpProxy = "http://127.0.0.1:" + std::to_string(servers->proxyPort);
  std::string port = std::to_string(servers->plainPort);
  for (const std::string& source : {plain("/echo"), "http://localhost:" + port + "/echo"}) {
    clearLog(servers->proxyLog);
    std::string got = body(fetch(source, env));
    EXPECT_EQ(firstLine(got), "GET /echo HTTP/1.1") << source;
    EXPECT_TRUE(requestsIn(servers->proxyLog).empty()) << source;
  }

  // A proxied request redirected to a loopback address.
  clearLog(servers->proxyLog);
  clearLog(servers->plainLog);
  std::string got = body(fetch("http://example.test/to?loc=" + plain("/echo"), env));
  EXPECT_EQ(field(got, "Referer"), "http://example.test/to?loc=" + plain("/echo"));
  EXPECT_EQ(requestsIn(servers->proxyLog).size(), 1u);
  EXPECT_EQ(requestsIn(servers->plainLog).size(), 2u);

  // Excluded by NO_PROXY: the name is looked up directly, and fails.
  clearLog(servers->proxyLog);
  env.noProxy = "other.test, .example.test,example.test";
  std::string message = error(fetch("http://example.test/echo", env));
  EXPECT_TRUE(message.starts_with("Get \"http://example.test/echo\": ")) << message;
  EXPECT_TRUE(requestsIn(servers->proxyLog).empty());
}

// "%XX" escapes of every byte, for a query value.
std::string escapeAll(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// A response whose header is cut off before its blank line is a failed
// request, wherever the cut falls, however the connection ends and over
// plain TCP and TLS alike; the document is never an empty page. Cut after
// the blank line, the body is a read error instead.
TEST_F(FetchPageTest, HeaderCuts) {
  needTls();
  const std::string responses[] = {
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 12\r\n\r\n<p>body</p>\n",
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>body</p>\n",
      "HTTP/1.1 302 Found\r\nLocation: /page\r\nContent-Length: 0\r\n\r\n",
  };
  for (const std::string& response : responses) {
    const size_t statusEnd = response.find("\r\n") + 2;
    const size_t blank = response.find("\r\n\r\n") + 2;
    // In the status line, after it, inside and after a field, in the blank line.
    const size_t cuts[] = {5,         statusEnd, statusEnd + 5, response.find("\r\n", statusEnd) + 2,
                           blank - 2, blank + 1};
    for (size_t cut : cuts) {
      for (const char* end : {"close", "reset"}) {
        for (bool tls : {false, true}) {
          std::string address = (tls ? secure("/raw") : plain("/raw")) + "?end=" + end +
                                "&bytes=" + escapeAll(response.substr(0, cut));
          SCOPED_TRACE(base::quoted(response.substr(0, cut)) + " " + end + (tls ? " TLS" : ""));
          std::string cause = std::string(end) == "reset" ? "Recv failure: Connection reset by peer"
                              : cut < statusEnd           ? "Empty reply from server"
                                                : "connection closed before the end of the response header";
          EXPECT_EQ(error(fetch(address)), "Get \"" + address + "\": " + cause);
        }
      }
    }
  }
  // The blank line came: what follows is the body.
  std::string address = plain("/raw") + "?bytes=" + escapeAll(responses[0].substr(0, responses[0].size() - 4));
  EXPECT_EQ(error(fetch(address)), "unexpected EOF");
  address = plain("/raw") + "?bytes=" + escapeAll(responses[1].substr(0, responses[1].size() - 5));
  EXPECT_EQ(body(fetch(address)), "<p>body");
}

// A response header beyond the client's limits fails the request with a
// cause that says so.
TEST_F(FetchPageTest, HeaderTooLarge) {
  struct Case {
    std::string query;
    std::string cause;  // empty: the page
  };
  const Case cases[] = {
      {"kib=90", ""},
      {"kib=100", "response header too large"},
      {"kib=1&lines=90", ""},
  };
  for (const Case& c : cases) {
    std::string address = plain("/big-header?" + c.query);
    if (c.cause.empty()) {
      EXPECT_EQ(body(fetch(address)), "<p>after a big header</p>") << c.query;
    } else {
      EXPECT_EQ(error(fetch(address)), "Get \"" + address + "\": " + c.cause) << c.query;
    }
  }
  // Too many lines in all: the library's own message gives the sizes.
  std::string address = plain("/big-header?kib=1&lines=400");
  std::string message = error(fetch(address));
  EXPECT_TRUE(message.starts_with("Get \"" + address + "\": Too large response headers: ")) << message;
}

// A proxy that takes the connection and never answers CONNECT is given up
// after the handshake limit (ten seconds, shortened here), with a cause that
// names the limit.
TEST_F(FetchPageTest, ProxyThatNeverAnswersConnect) {
  servers->startStall();
  ASSERT_GT(servers->stallPort, 0);
  ProxyEnv env{"http://127.0.0.1:" + std::to_string(servers->stallPort), "", "", false};
  EXPECT_EQ(error(fetch("https://example.test/", env, kShortLimits)),
            "Get \"https://example.test/\": the proxy did not answer CONNECT within 300 milliseconds");
}

// A gzip body that expands beyond the memory there is fails the load in
// order (in a child process with a small address-space limit).
TEST_F(FetchPageTest, GzipBodyBeyondMemory) {
  if (testing_support::kShadowMemory) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  testing_support::RunResult r = testing_support::runSivo(
      {plain("/gzip-bomb?mib=1536")}, {.stdinTerminal = true, .addressSpaceLimit = size_t{400} << 20});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Failed to load html: out of memory\n");
  EXPECT_EQ(r.err, "");
}

// Only the documented variables change what a fetch does: the HTTP and TLS
// libraries' own variables are ignored (in a child process, as the library
// reads some of them when it is loaded).
TEST_F(FetchPageTest, LibraryVariablesAreIgnored) {
  needProxies();
  const std::string keys = servers->dir + "/keys.log";
  // A configuration that would allow no cipher the server takes.
  const std::string conf = servers->dir + "/openssl.cnf";
  std::ofstream(conf) << "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
                         "[tls]\nCipherString = eNULL\nCiphersuites = TLS_AES_128_CCM_8_SHA256\n";
  struct Case {
    std::string variable;
    std::string address;
  };
  const Case cases[] = {
      {"SSLKEYLOGFILE=" + keys, secure("/page")},
      {"OPENSSL_CONF=" + conf, secure("/page")},
      {"ALL_PROXY=http://127.0.0.1:" + std::to_string(servers->proxyPort), plain("/page")},
      {"all_proxy=http://127.0.0.1:" + std::to_string(servers->proxyPort), plain("/page")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    testing_support::RunResult r =
        testing_support::runSivo({"-q", "p", c.address}, {.stdinTerminal = true, .env = {c.variable}});
    EXPECT_EQ(r.out, "<p>page</p>\n\n");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(keys));
  EXPECT_TRUE(requestsIn(servers->proxyLog).empty());
}

// Proxy values that cannot be used fail the request.
TEST_F(FetchPageTest, ProxyErrors) {
  struct Case {
    ProxyEnv env;
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {{"", "http://u:secret@%zz", "", false},
       "http://example.test/",
       "Get \"http://example.test/\": invalid proxy address \"http://u:***@%zz\": "
       "parse \"http://u:***@%zz\": invalid URL escape \"%zz\""},
      {{"", "http://127.0.0.1:9", "", true},
       "http://example.test/",
       "Get \"http://example.test/\": refusing to use HTTP_PROXY value in CGI environment"},
      {{"", "http://127.0.0.1:9", "", true},
       plain("/page"),
       "Get \"" + plain("/page") + "\": refusing to use HTTP_PROXY value in CGI environment"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error(fetch(c.source, c.env)), c.message);
  }
}

// A library that refuses an option fails the fetch before any request is
// made, with a message that names the option: the program is run whole,
// with a stand-in for the library first on the loader's path.
TEST(FetchPageLibraryTest, RefusedOptionFailsTheFetch) {
  struct Case {
    CURLoption option;
    CURLcode code;
    std::string cause;
  };
  const Case cases[] = {
      {CURLOPT_PROTOCOLS_STR, CURLE_UNKNOWN_OPTION,
       "the HTTP library refused the option CURLOPT_PROTOCOLS_STR: An unknown option was passed in to libcurl"},
      {CURLOPT_REDIR_PROTOCOLS_STR, CURLE_UNKNOWN_OPTION,
       "the HTTP library refused the option CURLOPT_REDIR_PROTOCOLS_STR: An unknown option was passed in to "
       "libcurl"},
      {CURLOPT_HTTP_VERSION, CURLE_UNSUPPORTED_PROTOCOL,
       "the HTTP library refused the option CURLOPT_HTTP_VERSION: Unsupported protocol"},
      // The last option set before the transfer.
      {CURLOPT_CLOSESOCKETDATA, CURLE_NOT_BUILT_IN,
       "the HTTP library refused the option CURLOPT_CLOSESOCKETDATA: A requested feature, protocol or option was "
       "not found built-in in this libcurl due to a build-time decision."},
  };
  const std::string address = "http://127.0.0.1:9/page";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    std::string refuse =
        std::to_string(static_cast<long>(c.option)) + " " + std::to_string(static_cast<long>(c.code));
    testing_support::RunResult r = testing_support::runSivo(
        {"-q", "p", address},
        {.stdinTerminal = true,
         .env = {std::string("LD_LIBRARY_PATH=") + SIVO_FAKE_CURL_DIR, "FAKE_CURL_REFUSE=" + refuse}});
    EXPECT_EQ(r.out, "Failed to load html: Get \"" + address + "\": " + c.cause + "\n");
    EXPECT_EQ(r.status, 1);
  }
  // Refusing nothing, the stand-in reaches the transfer, which it fails.
  testing_support::RunResult r = testing_support::runSivo(
      {"-q", "p", address},
      {.stdinTerminal = true, .env = {std::string("LD_LIBRARY_PATH=") + SIVO_FAKE_CURL_DIR}});
  EXPECT_EQ(r.out, "Failed to load html: Get \"" + address + "\": the stand-in library connects nowhere\n");
}

}  // namespace
}  // namespace net
