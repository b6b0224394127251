// The command examples of README.md and the manual page, run as a reader
// would run them and held against the output the text shows, so that the
// documentation cannot drift from the program.
//
// Where the examples are:
// - README.md: every fenced block that opens with ```sh.
// - The manual page: every no-fill block (.nf to .fi), in any section; its
//   lines are read as the page prints them (escapes replaced).
// In such a block a line that begins with "#>" shows output: "#> text" is
// the line "text" of what the command above it prints, "#>" alone an empty
// line. Other lines that begin with "#" are remarks. Every other line is a
// command, which goes on in the next line while it ends in "\" or the shell
// finds it unfinished (after "|", "do", an open quote, ...).
//
// How an example runs: with /bin/sh -c, in a scratch directory that holds a
// copy of examples/ and, for the manual page's examples, the sample page as
// page.html and as pages/page.html; the built sivo comes first on PATH.
// Standard input is a terminal, as at a shell prompt, so a source named on
// the command line is the one read. An example that shows output must print
// exactly that on standard output (blanks at the ends of lines aside),
// nothing on standard error, and end with status 0.
//
// An example that shows no output is either a build command ("make ...",
// which this test never runs) or listed in kNotRunHere with the reason it
// cannot run here. The test fails for an example that is neither, and for
// an entry of kNotRunHere that no example matches any more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.hpp"
#include "support/man_page.hpp"
#include "support/shell_prompt.hpp"

namespace {

namespace fs = std::filesystem;

// Examples that are not run here, each with the reason; `command` is the
// example exactly as the text gives it (lines joined by line feeds).
struct NotRun {
  const char* command;
  const char* why;
};

constexpr NotRun kNotRunHere[] = {
    {"curl -s https://example.org/ | sivo -q 'a[href^=\"http\"]'", "fetches a page from the network"},
    {"curl -s https://example.org/ | sivo -q 'a[href]'", "fetches a page from the network"},
    {"sivo \"$PWD/examples/sample.html\"", "opens the explorer: needs a terminal"},
    {"sivo \"$PWD/page.html\"", "opens the explorer: needs a terminal"},
    {"curl -s https://example.org/ | sivo      # keys are read from the terminal, not from the pipe",
     "opens the explorer on a page from the network"},
    {"curl -s https://example.org/ | sivo", "opens the explorer on a page from the network"},
    {"sudo apt install ./build/deb/sivo_*.deb", "needs root, and the package that make deb builds"},
    {"parallel -j4 'sivo -q \"a[href]\" < {} > {.}.links' ::: pages/*.html",
     "writes beside pages of its own: ManyDocuments.ParallelRecipeGivesOneRunPerPage runs it"},
    {"find pages -name '*.html' -print0 |\n"
     "  xargs -0 -n1 -P4 sh -c 'sivo -q \"a[href]\" < \"$1\" > \"${1%.html}.links\"' sh",
     "writes beside pages of its own: ManyDocuments.XargsRecipeGivesOneRunPerPage runs it"},
    {"RSYNC_OLD_ARGS=1 parallel --sshlogin host1,host2,: --trc {.}.links \\\n"
     "  'sivo -q \"a[href]\" < {} > {.}.links' ::: pages/*.html",
     "needs other machines reached by ssh: ManyDocuments.ParallelOverOtherMachinesGivesOneRunPerPage runs it "
     "through stand-in hosts"},
};

// One example: where it stands, the command and the output it shows.
struct Example {
  std::string where;  // "README.md:42"
  std::string command;
  std::vector<std::string> output;  // the lines shown, without "#>"
  std::string problem;              // why it cannot be read as an example
};

// A line of a block, with its line number in the file.
struct BlockLine {
  int number;
  std::string text;
};

bool isBuildCommand(const std::string& command) {
  return command == "make" || command.starts_with("make ") || command.starts_with("sudo make ");
}

const NotRun* notRunEntry(const std::string& command) {
  for (const NotRun& n : kNotRunHere) {
    if (command == n.command) return &n;
  }
  return nullptr;
}

// Whether `command` is a whole shell command, not one that goes on in the
// next line.
bool complete(const std::string& command) {
  if (command.ends_with('\\')) return false;
  return testing_support::runCommand({"/bin/sh", "-n", "-c", command}).status == 0;
}

// The examples of one block of file `name`.
std::vector<Example> examplesOf(const std::string& name, const std::vector<BlockLine>& block) {
  std::vector<Example> out;
  bool open = false;  // the last command goes on in the next line
  for (const BlockLine& line : block) {
    const std::string where = name + ":" + std::to_string(line.number);
    if (line.text.starts_with("#>")) {
      if (out.empty() || open) {
        out.push_back({where, "", {}, "output without a whole command above it"});
        continue;
      }
      std::string_view shown = std::string_view(line.text).substr(2);
      if (shown.starts_with(' ')) shown.remove_prefix(1);
      out.back().output.emplace_back(shown);
    } else if (open) {
      out.back().command += "\n" + line.text;
      open = !complete(out.back().command);
    } else if (line.text.starts_with('#') || line.text.find_first_not_of(' ') == std::string::npos) {
      continue;
    } else {
      out.push_back({where, line.text, {}, ""});
      open = !complete(line.text);
    }
  }
  if (open) out.back().problem = "the command does not end";
  return out;
}

std::vector<std::string> sourceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Example> readmeExamples() {
  std::vector<std::string> lines = sourceLines(testing_support::readWholeFile(SIVO_SOURCE_DIR "/README.md"));
  std::vector<Example> out;
  std::vector<BlockLine> block;
  bool inBlock = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!inBlock) {
      inBlock = lines[i] == "```sh";
      block.clear();
    } else if (lines[i].starts_with("```")) {
      inBlock = false;
      for (Example& e : examplesOf("README.md", block)) out.push_back(std::move(e));
    } else {
      block.push_back({static_cast<int>(i + 1), lines[i]});
    }
  }
  return out;
}

std::vector<Example> manualExamples() {
  // The page as the build makes it has the lines of man/sivo.1.in.
  std::vector<std::string> lines = sourceLines(testing_support::readWholeFile(SIVO_MAN_PAGE));
  std::vector<Example> out;
  std::vector<BlockLine> block;
  bool inBlock = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == ".nf") {
      inBlock = true;
      block.clear();
    } else if (line == ".fi" && inBlock) {
      inBlock = false;
      for (Example& e : examplesOf("man/sivo.1.in", block)) out.push_back(std::move(e));
    } else if (inBlock && !line.starts_with('.')) {
      block.push_back({static_cast<int>(i + 1), testing_support::roffText(line)});
    }
  }
  return out;
}

// Whether the example is run: it shows output and is not listed.
bool runs(const Example& e) { return e.problem.empty() && !e.output.empty() && notRunEntry(e.command) == nullptr; }

// The text with the blanks at the end of each line removed.
std::string withoutTrailingBlanks(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

// A scratch directory laid out for the examples, removed when the test ends.
class ExampleDir {
 public:
  ExampleDir() {
    const fs::path sample = SIVO_SOURCE_DIR "/examples/sample.html";
    fs::copy(SIVO_SOURCE_DIR "/examples", path_ + "/examples", fs::copy_options::recursive);
    fs::copy_file(sample, path_ + "/page.html");
    fs::create_directory(path_ + "/pages");
    fs::copy_file(sample, path_ + "/pages/page.html");
  }
  ~ExampleDir() { testing_support::removeTree(path_); }
  ExampleDir(const ExampleDir&) = delete;
  ExampleDir& operator=(const ExampleDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_ = testing_support::makeTempDir();
};

void runExamples(const std::vector<Example>& examples) {
  ExampleDir dir;
  ASSERT_FALSE(dir.path().empty());
  const char* path = std::getenv("PATH");
  const std::string binDir = fs::path(SIVO_BINARY_PATH).parent_path().string();
  const std::vector<std::string> env = {"PATH=" + binDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
  int ran = 0;
  for (const Example& e : examples) {
    if (!runs(e)) continue;
    SCOPED_TRACE(e.where + ": " + e.command);
    ++ran;
    std::string shown;
    for (const std::string& line : e.output) shown += line + "\n";
    testing_support::PromptResult r = testing_support::runAtPrompt(e.command, dir.path(), env, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(withoutTrailingBlanks(r.out), withoutTrailingBlanks(shown));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_GT(ran, 0) << "no example runs";
}

TEST(DocExamples, ReadmeExamplesPrintWhatTheyShow) { runExamples(readmeExamples()); }

TEST(DocExamples, ManualExamplesPrintWhatTheyShow) { runExamples(manualExamples()); }

TEST(DocExamples, EveryExampleIsRunOrListed) {
  std::vector<Example> all = readmeExamples();
  std::vector<Example> manual = manualExamples();
  ASSERT_FALSE(all.empty());
  ASSERT_FALSE(manual.empty());
  all.insert(all.end(), manual.begin(), manual.end());
  for (const Example& e : all) {
    SCOPED_TRACE(e.where + ": " + e.command);
    EXPECT_EQ(e.problem, "");
    if (e.output.empty() && !isBuildCommand(e.command)) {
      EXPECT_NE(notRunEntry(e.command), nullptr)
          << "shows no output: add the lines it prints (\"#> ...\"), or list it in kNotRunHere with the reason";
    }
  }
  for (const NotRun& n : kNotRunHere) {
    bool found = false;
    for (const Example& e : all) found = found || e.command == n.command;
    EXPECT_TRUE(found) << "no example reads like this any more:\n" << n.command;
  }
}

// Says which examples are not run here and why: a skip, so that the list
// shows in every test report.
TEST(DocExamples, ExamplesNotRunHere) {
  std::vector<Example> all = readmeExamples();
  std::vector<Example> manual = manualExamples();
  all.insert(all.end(), manual.begin(), manual.end());
  std::string list;
  int count = 0;
  for (const Example& e : all) {
    if (runs(e) || !e.problem.empty()) continue;
    const NotRun* n = notRunEntry(e.command);
    std::string why = n != nullptr ? n->why : isBuildCommand(e.command) ? "a build command" : "";
    if (why.empty()) continue;  // EveryExampleIsRunOrListed reports it
    std::string command = e.command;
    for (size_t at = command.find('\n'); at != std::string::npos; at = command.find('\n', at + 5)) {
      command.insert(at + 1, "    ");
    }
    list += "\n  " + e.where + ": " + command + "\n    (" + why + ")";
    ++count;
  }
  if (count == 0) return;
  GTEST_SKIP() << count << " examples are not run here:" << list;
}

}  // namespace
