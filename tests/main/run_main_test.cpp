// End-to-end runs of the built binary: exit statuses and what goes to which stream.
#include "main/run_main.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace cli {
namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runSivo;

const std::string kUsage = std::string("Usage of ") + SIVO_BINARY_PATH +
                           ":\n  -q string\n    \tinitial query for sivo\n";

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
      {"missing value", {"-q"}, {.input = "<p>never read</p>"}, "",
       "flag needs an argument: -q\n" + kUsage, 2},
      {"no option, piped", {}, {.input = "<p class=x>y</p>"}, "\n", "", 0},
      {"empty input", {}, {.input = ""}, "\n", "", 0},
      {"two matches", {"-q", "p"}, {.input = "<p class=a>x</p><p class=b>y</p>"},
       "<p class=\"a\">x</p>\n<p class=\"b\">y</p>\n\n", "", 0},
      {"selector that does not compile", {"--q=p["}, {.input = "<p class=a>x</p>"}, "\n", "", 0},
      {"text and attribute values", {"-q", "a::attr(href), h1::text"},
       {.input = "<h1>Fish &amp; chips</h1><a href='/x?a=1&amp;b=2'>l</a>"}, "Fish & chips\n/x?a=1&b=2\n\n", "", 0},
      {"pseudo-element not last", {"-q", "p::text b"}, {.input = "<p class=a>x<b>y</b></p>"}, "\n", "", 0},
      {"terminal without argument", {}, {.stdinTerminal = true},
       "Failed to load html: Enter a file or url to search\n", "", 1},
      {"directory", {"/"}, {.stdinTerminal = true},
       "Failed to load html: Unable to read file \"/\": read /: is a directory\n", "", 1},
      {"literal missing path", {"/no/such/file/here"}, {.stdinTerminal = true}, "\n", "", 0},
      {"option after positional", {"/no/such", "-q", "p"}, {.stdinTerminal = true}, "\n", "", 0},
      {"unreachable address", {"-q", "p", "http://127.0.0.1:1/x"}, {.stdinTerminal = true},
       "", "", 1},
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

}  // namespace
}  // namespace cli
