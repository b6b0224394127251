// End-to-end runs of the built binary: exit statuses and what goes to which stream.
#include "main/run_main.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.hpp"
#include "support/run_binary.hpp"
#include "support/sanitizers.hpp"

namespace cli {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runSivo;

const std::string kUsage =
    std::string("Usage of ") + SIVO_BINARY_PATH + ":\n  -q string\n    \tinitial query for sivo\n";

// Writes `head`, then `chunk` `times` over, to the file at `path`.
void writeRepeated(const std::string& path, std::string_view head, std::string_view chunk, int times) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  for (int i = 0; i < times; ++i) out << chunk;
}

struct EndToEndCase {
  const char* name;
  std::vector<std::string> args;
  RunOptions options;
  std::string out;
  std::string err;
  int status;
};

TEST(EndToEnd, StatusesAndStreams) {
  const EndToEndCase cases[] = {
      {"help", {"-h"}, {}, "", kUsage, 0},
      {"help with more words", {"--help", "-bogus", "x"}, {}, "", kUsage, 0},
      {"unknown option", {"-x=1"}, {}, "", "flag provided but not defined: -x\n" + kUsage, 2},
      {"bad syntax", {"---q"}, {}, "", "bad flag syntax: ---q\n" + kUsage, 2},
      {"missing value", {"-q"}, {.input = "<p>never read</p>"}, "", "flag needs an argument: -q\n" + kUsage, 2},
      {"no option, piped", {}, {.input = "<p class=x>y</p>"}, "\n", "", 0},
      {"empty input", {}, {.input = ""}, "\n", "", 0},
      {"two matches",
       {"-q", "p"},
       {.input = "<p class=a>x</p><p class=b>y</p>"},
       "<p class=\"a\">x</p>\n<p class=\"b\">y</p>\n\n",
       "",
       0},
      {"selector that does not compile", {"--q=p["}, {.input = "<p class=a>x</p>"}, "\n", "", 0},
      {"text and attribute values",
       {"-q", "a::attr(href), h1::text"},
       {.input = "<h1>Fish &amp; chips</h1><a href='/x?a=1&amp;b=2'>l</a>"},
       "Fish & chips\n/x?a=1&b=2\n\n",
       "",
       0},
      {"pseudo-element not last", {"-q", "p::text b"}, {.input = "<p class=a>x<b>y</b></p>"}, "\n", "", 0},
      {"terminal without argument",
       {},
       {.stdinTerminal = true},
       "Failed to load html: Enter a file or url to search\n",
       "",
       1},
      {"directory",
       {"/"},
       {.stdinTerminal = true},
       "Failed to load html: Unable to read file \"/\": read /: is a directory\n",
       "",
       1},
      {"literal missing path", {"/no/such/file/here"}, {.stdinTerminal = true}, "\n", "", 0},
      {"option after positional", {"/no/such", "-q", "p"}, {.stdinTerminal = true}, "\n", "", 0},
      {"unreachable address", {"-q", "p", "http://127.0.0.1:1/x"}, {.stdinTerminal = true}, "", "", 1},
  };
  for (const EndToEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runSivo(c.args, c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (std::string(c.name) == "unreachable address") {
      EXPECT_EQ(r.out.rfind("Failed to load html: Get \"http://127.0.0.1:1/x\": ", 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
  }
}

TEST(EndToEnd, NulBytesAndInvalidUtf8DoNotCrash) {
  std::string input("<p>\0\xff<b\0>\xc3</p>", 15);
  RunResult r = runSivo({"-q", "p"}, {.input = input});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Output that cannot be written is a failure; a reader that stops reading
// early is not.
TEST(EndToEnd, WriteErrors) {
  std::string page;
  for (int i = 0; i < 20000; ++i) page += "<p>paragraph " + std::to_string(i) + "</p>\n";
  RunResult full = runSivo({"-q", "p"}, {.input = page, .outputPath = "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Failed to write results: no space left on device\n");
  // One small write (a source this long is always literal text).
  RunResult small =
      runSivo({"-q", "p"}, {.input = "<p>x</p>" + std::string(10000, ' '), .outputPath = "/dev/full"});
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(small.err, "Failed to write results: no space left on device\n");

  RunResult whole = runSivo({"-q", "*"}, {.input = page});
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.out.size(), size_t{1} << 20);  // more than a pipe holds
  for (size_t limit : {size_t{10}, size_t{100000}}) {
    SCOPED_TRACE(limit);
    RunResult closed = runSivo({"-q", "*"}, {.input = page, .outputLimit = limit});
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.err, "");
    EXPECT_EQ(closed.out, whole.out.substr(0, limit));
  }
}

// Memory running out is an orderly failure with the documented status. The
// child runs under a small address-space limit.
TEST(EndToEnd, OutOfMemory) {
  if (testing_support::kShadowMemory) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  constexpr size_t kLimit = size_t{400} << 20;
  const std::string dir = testing_support::makeTempDir();
  ASSERT_FALSE(dir.empty());
  // Reading without end.
  RunResult zero = runSivo({}, {.inputPath = "/dev/zero", .addressSpaceLimit = kLimit});
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.out, "Failed to load html: out of memory\n");
  EXPECT_EQ(zero.err, "");

  // A file that loads but whose tree does not fit: every <br> is a node.
  std::string brChunk;  // 256 KiB
  for (int i = 0; i < 1 << 16; ++i) brChunk += "<br>";
  const std::string brs = dir + "/brs.html";
  writeRepeated(brs, "", brChunk, 200);  // 50 MiB, 13 million elements
  RunResult parse = runSivo({"-q", "br"}, {.input = brs, .addressSpaceLimit = kLimit});
  EXPECT_EQ(parse.status, 1);
  EXPECT_EQ(parse.out, "Unable to parse document out of memory\n");
  EXPECT_EQ(parse.err, "");

  // A tree that takes most of the address space left still loads: 15 MiB
  // of <br>, near 4 million elements.
  const std::string fewerBrs = dir + "/fewer-brs.html";
  writeRepeated(fewerBrs, "", brChunk, 60);
  RunResult fits = runSivo({"-q", "br"}, {.input = fewerBrs, .addressSpaceLimit = kLimit});
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.out.size(), size_t{60} * (1 << 16) * std::string("<br/>\n").size() + 1);
  EXPECT_EQ(fits.err, "");

  // A result held whole (a void element with children keeps entries from
  // being written in pieces) that grows past the limit: every "&" is
  // written as "&amp;".
  const std::string amps = dir + "/amps.html";
  writeRepeated(amps, "<svg><input>t</input></svg><div>", std::string(1 << 20, '&'), 48);
  RunResult query = runSivo({"-q", "div"}, {.input = amps, .addressSpaceLimit = kLimit});
  EXPECT_EQ(query.status, 1);
  EXPECT_EQ(query.out, "");
  EXPECT_EQ(query.err, "Failed to run query: out of memory\n");
  testing_support::removeTree(dir);
}

}  // namespace
}  // namespace cli
