// What README.md and the manual page say about which sources are fetched,
// which the examples cannot show without the network: a source that reads
// as a web address is fetched and never read as a file, even when a file of
// that name exists; one that does not is read when it names a file.
//
// Each case runs at a shell prompt in a directory that holds both a folder
// named like an address, "127.0.0.1:PORT", and "my pages", each with a page
// in it. Nothing listens on PORT, so a fetch fails at once, on this machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/shell_prompt.hpp"

namespace {

namespace fs = std::filesystem;

struct SourceCase {
  const char* name;
  std::string command;  // run with sivo first on PATH; SRC stands for "127.0.0.1:PORT/page.html"
  bool fetched;         // else the output is `output`
  std::string output;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(Caveats, AnAddressIsFetchedAndNeverReadAsAFile) {
  const int port = testing_support::freeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string dir = testing_support::makeTempDir();
  ASSERT_FALSE(dir.empty());
  for (const std::string& folder : {host, std::string("my pages")}) {
    fs::create_directory(dir + "/" + folder);
    std::ofstream(dir + "/" + folder + "/page.html") << "<title>the file</title>";
  }

  const SourceCase cases[] = {
      {"an address that names a file", "sivo -q title SRC", true, ""},
      {"the same piped in without a line break", "printf %s SRC | sivo -q title", true, ""},
      {"piped in with a line break it is the text itself", "printf '%s\\n' SRC | sivo -q '::text'", false,
       "SRC\n\n\n"},
      {"the file by its absolute path", "sivo -q title \"$PWD/SRC\"", false, "<title>the file</title>\n\n"},
      {"a relative path with a blank in its first part", "sivo -q title 'my pages/page.html'", false,
       "<title>the file</title>\n\n"},
  };
  const std::string binDir = fs::path(SIVO_BINARY_PATH).parent_path().string();
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env = {"PATH=" + binDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
  const std::string source = host + "/page.html";
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PromptResult r =
        testing_support::runAtPrompt(replaced(c.command, "SRC", source), dir, env, 60000);
    if (c.fetched) {
      EXPECT_EQ(r.out.rfind("Failed to load html: Get \"https://" + source + "\": ", 0), 0u) << r.out;
      EXPECT_EQ(r.status, 1);
    } else {
      EXPECT_EQ(r.out, replaced(c.output, "SRC", source));
      EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(r.err, "");
  }
  testing_support::removeTree(dir);
}

}  // namespace
