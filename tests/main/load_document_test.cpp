/*
 * Checks how the loader turns a positional argument or bytes piped on standard input into text:
 * the content of a file, the body of a fetched address, or the input itself taken literally. The
 * fixture gives each test a scratch folder, and its helpers fix whether standard input counts as a
 * terminal, so results do not depend on how the tests are run. textOf and errorOf then reduce a
 * result to a string to compare. A one-request server on a thread answers the fetch test, and two
 * tests cover stopping a read and a parse.
 */
#include "main/load_document.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;

// A scratch folder removed after each test.
class LoadDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/sivo-load-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a loader.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Loads with standard input as a terminal and `args` as positionals.
  base::Result<LoadedDocument> loadArgs(std::vector<std::string_view> args) {
    Io io;
    io.forceInTerminal = 1;
    return loadDocument(args, io);
  }

  // Loads with `input` piped on standard input.
  base::Result<LoadedDocument> loadPiped(const std::string& input, std::vector<std::string_view> args = {}) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // The writer needs its own thread: a pipe holds a limited amount, so writing a large input
    // before anyone reads would block forever.
    std::thread writer([&] {
      size_t off = 0;
      while (off < input.size()) {
        ssize_t n = ::write(fds[1], input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      // Closing the write end is what gives the loader end of file; without it the read would go
      // on waiting.
      close(fds[1]);
    });
    Io io;
    io.in = fds[0];
    io.forceInTerminal = 0;
    base::Result<LoadedDocument> r = loadDocument(args, io);
    writer.join();
    // The read end stays open until the writer has joined, since writing to a pipe with no reader
    // raises SIGPIPE.
    close(fds[0]);
    return r;
  }

  std::string dir_;
};

// Copies the text out, because callers pass a temporary result that is gone after the call. A
// failed load is reported here and gives an empty string, so the test goes on.
std::string textOf(const base::Result<LoadedDocument>& r) {
  EXPECT_TRUE(r.has_value()) << r.error().message;
  return r.has_value() ? std::string(r.value().text.view()) : std::string();
}

std::string errorOf(const base::Result<LoadedDocument>& r) {
  EXPECT_FALSE(r.has_value());
  return r.has_value() ? std::string() : r.error().message;
}

TEST_F(LoadDocumentTest, TerminalWithoutArgument) {
  EXPECT_EQ(errorOf(loadArgs({})), "Enter a file or url to search");
}

TEST_F(LoadDocumentTest, ExistingFileIsRead) {
  std::string path = write("page.html", "<p>hello</p>");
  // The second positional has no effect on the result: the first one decides what is loaded.
  EXPECT_EQ(textOf(loadArgs({path, "ignored"})), "<p>hello</p>");
}

TEST_F(LoadDocumentTest, SymlinkIsFollowed) {
  std::string target = write("target.html", "<b>t</b>");
  std::string link = dir_ + "/link.html";
  fs::create_symlink(target, link);
  EXPECT_EQ(textOf(loadArgs({link})), "<b>t</b>");
}

// An absolute path has an empty host when read as an address, so a missing one is not fetched and
// comes back as its own text.
TEST_F(LoadDocumentTest, MissingAbsolutePathIsLiteralText) {
  std::string path = dir_ + "/nope.html";
  base::Result<LoadedDocument> r = loadArgs({path});
  EXPECT_EQ(textOf(r), path);
  EXPECT_TRUE(r.value().literal);
}

TEST_F(LoadDocumentTest, OnlyTheSourceTextItselfIsLiteral) {
  EXPECT_FALSE(loadArgs({write("page.html", "<p>x</p>")}).value().literal);
  // What is piped here is the path that write returns, not the markup, so the text comes from the
  // file and is not literal.
  EXPECT_FALSE(loadPiped(write("piped.html", "<p>y</p>")).value().literal);
  EXPECT_TRUE(loadPiped("<p>z</p>\n").value().literal);
  EXPECT_TRUE(loadArgs({std::string(kSourceThreshold, 'x')}).value().literal);
}

// A watched read of a pipe tells how much has come and ends as soon as its
// stop is set, even while the writer is silent.
TEST_F(LoadDocumentTest, WatchedReadReportsProgressAndStops) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string first(20000, 'a');
  // Written before any reader exists, so the amount must fit in the pipe's buffer; 20000 bytes do
  // on Linux.
  ASSERT_EQ(::write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  std::atomic<size_t> received{0};
  base::StopSignal stop;
  base::ReadWatch watch{&received, nullptr, &stop};
  Io io;
  io.in = fds[0];
  io.forceInTerminal = 0;
  // Waits until all 20000 bytes are counted before stopping. The write end is still open, so no
  // end of file can end the read in place of the stop.
  std::thread stopper([&] {
    while (received.load() < first.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.set();
  });
  base::Result<LoadedDocument> r = loadDocument({}, io, &watch);
  stopper.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().systemError, ECANCELED);
  EXPECT_EQ(received.load(), first.size());
  close(fds[0]);
  close(fds[1]);
}

// The one parse: a failure reads as the user sees it, and a stopped parse
// says it was stopped.
TEST_F(LoadDocumentTest, ParseLoadedStopsWhenAsked) {
  LoadedDocument loaded{base::TextBuffer(std::string(100000, 'x') + "<p>"), true};
  base::Result<std::unique_ptr<document::Document>> tree = parseLoaded(loaded);
  ASSERT_TRUE(tree.has_value());
  EXPECT_NE(tree.value()->root, nullptr);
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "<p>x";
  LoadedDocument big{base::TextBuffer(many), false};
  std::atomic<size_t> consumed{0};
  // Set before the parse starts, so the parse must give up before it has consumed all 40000 bytes
  // (10000 times the four of "<p>x").
  std::atomic<bool> stop{true};
  document::ParseWatch watch{&consumed, &stop};
  base::Result<std::unique_ptr<document::Document>> stopped = parseLoaded(big, &watch);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().systemError, ECANCELED);
  EXPECT_LT(consumed.load(), many.size());
}

TEST_F(LoadDocumentTest, DirectoryFailsToRead) {
  EXPECT_EQ(errorOf(loadArgs({dir_})), "Unable to read file \"" + dir_ + "\": read " + dir_ + ": is a directory");
}

TEST_F(LoadDocumentTest, SocketFailsToOpen) {
  std::string path = dir_ + "/sock";
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  // Binding creates the socket file; opening such a file by its path fails with ENXIO, the error
  // text expected below.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(errorOf(loadArgs({path})),
            "Unable to open file \"" + path + "\": open " + path + ": no such device or address");
  close(s);
}

TEST_F(LoadDocumentTest, PathQuotingEscapesControlBytes) {
  std::string path = write("a\tb", "x");
  EXPECT_EQ(textOf(loadArgs({path})), "x");
  std::string dirPath = dir_ + "/d\"q";
  fs::create_directory(dirPath);
  // The double quote is escaped in the quoted path, while the path after "read" stays as it is.
  EXPECT_EQ(errorOf(loadArgs({dirPath})),
            "Unable to read file \"" + dir_ + "/d\\\"q\": read " + dirPath + ": is a directory");
}

TEST_F(LoadDocumentTest, LengthThreshold) {
  // 9999 bytes are still tested (as an absolute path that does not exist:
  // the name is too long, so it is literal text); 10000 bytes are literal
  // without any test, even when the text starts like a web address.
  std::string longPath = "/" + std::string(9998, 'a');
  EXPECT_EQ(textOf(loadArgs({longPath})), longPath);

  // The address is 12 bytes long, so 9988 x's bring it to 10000 and 9987 to 9999. The shorter one
  // is tried as an address and fails, as nothing is expected to listen on port 1; just the start
  // of the message is compared.
  std::string address = "127.0.0.1:1/";
  std::string at10000 = address + std::string(10000 - address.size(), 'x');
  EXPECT_EQ(textOf(loadArgs({at10000})), at10000);
  std::string at9999 = address + std::string(9999 - address.size(), 'x');
  EXPECT_EQ(errorOf(loadArgs({at9999})).rfind("Get \"https://127.0.0.1:1/xxx", 0), 0u);
}

TEST_F(LoadDocumentTest, PipedInputIgnoresArguments) {
  std::string path = write("page.html", "file");
  EXPECT_EQ(textOf(loadPiped("<p>piped</p>\n", {path})), "<p>piped</p>\n");
}

TEST_F(LoadDocumentTest, PipedInputKeepsEveryByte) {
  EXPECT_EQ(textOf(loadPiped("")), "");
  // The explicit length of 14 keeps the bytes after the NUL, where a plain literal would end.
  std::string odd("<p>\0\xff\xfe x\r\n</p>", 14);
  EXPECT_EQ(textOf(loadPiped(odd)), odd);
  std::string big(3 * 1000 * 1000, 'z');
  EXPECT_EQ(textOf(loadPiped(big)).size(), big.size());
}

TEST_F(LoadDocumentTest, PipedPathIsRead) {
  std::string path = write("piped.html", "<i>from file</i>");
  EXPECT_EQ(textOf(loadPiped(path)), "<i>from file</i>");
  // With a trailing line feed it is no path and no address: literal text.
  EXPECT_EQ(textOf(loadPiped(path + "\n")), path + "\n");
}

TEST_F(LoadDocumentTest, PipedAddressIsFetched) {
  EXPECT_EQ(errorOf(loadPiped("127.0.0.1:1")).rfind("Get \"https://127.0.0.1:1\": ", 0), 0u);
  // The line feed is a control byte that no address may hold before its fragment, so this is
  // literal text and nothing is fetched.
  EXPECT_EQ(textOf(loadPiped("127.0.0.1:1\n")), "127.0.0.1:1\n");
}

// A one-shot HTTP/1.1 server on 127.0.0.1 that answers one request.
class OneShotServer {
 public:
  explicit OneShotServer(std::string response) : response_(std::move(response)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    // The port was left at zero for the system to choose a free one, so it has to be read back.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Listening starts before the thread does, so a client that connects before accept is reached
    // waits in the queue and is not refused.
    listen(fd_, 1);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      // A request may arrive in several reads; the blank line marks the end of its headers.
      while (request_.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request_.append(buf, static_cast<size_t>(n));
      }
      ssize_t ignored = ::write(c, response_.data(), response_.size());
      (void)ignored;
      close(c);
    });
  }
  ~OneShotServer() {
    // Wakes an accept that is still waiting because no client came; otherwise the join below would
    // hang.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  // Read this after the response has arrived: there is no lock, and the thread stops appending
  // before it sends the response.
  const std::string& request() const { return request_; }

 private:
  std::string response_;
  std::string request_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(LoadDocumentTest, FetchesAddressWhateverTheStatus) {
  std::string body = "<h1>gone</h1>";
  OneShotServer server("HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body);
  std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/page?x=1#frag";
  EXPECT_EQ(textOf(loadArgs({address})), body);
  // The query is sent to the server but the fragment is not.
  EXPECT_EQ(server.request().rfind("GET /page?x=1 HTTP/1.1\r\n", 0), 0u) << server.request();
}

}  // namespace
}  // namespace cli
