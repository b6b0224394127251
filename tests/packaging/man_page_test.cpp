// The manual page held against the program it describes: it renders without
// a warning, its OPTIONS are the options the program takes, and its EXIT
// STATUS lists the statuses the program really ends with, each described
// where the program uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/man_page.hpp"
#include "support/run_binary.hpp"

namespace {

using testing_support::ManItem;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runSivo;

std::string manSource() { return testing_support::readWholeFile(SIVO_MAN_PAGE); }

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// An option as the usage text or the manual page names it.
struct OptionDoc {
  std::string word;  // as written, with its dashes
  bool takesValue = false;
  std::string text;  // what is said of it
};

// The options of the usage text that `sivo -h` writes: a line "  -name type"
// (no type for an option without a value), then its help text, indented.
std::map<std::string, OptionDoc> usageOptions(const std::string& usage) {
  std::map<std::string, OptionDoc> out;
  std::istringstream in(usage);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (line.starts_with("  -")) {
      std::istringstream words(line);
      OptionDoc o;
      std::string type;
      words >> o.word >> type;
      o.takesValue = !type.empty();
      last = o.word.substr(1);
      out[last] = o;
    } else if (!last.empty() && line.starts_with("    ")) {
      size_t start = line.find_first_not_of(" \t");
      out[last].text += line.substr(start);
    }
  }
  return out;
}

// The options of the manual page's OPTIONS section, by name: each tag names
// one or more options ("-h, --help"), with a value when a word that is not an
// option follows the option ("-q selector"). "--" alone ends the options and
// names none.
std::map<std::string, OptionDoc> manOptions(const std::string& source) {
  std::map<std::string, OptionDoc> out;
  for (const ManItem& item : testing_support::manItems(source, "OPTIONS")) {
    std::istringstream words(item.tag);
    std::vector<std::string> tag;
    for (std::string w; words >> w;) tag.push_back(w);
    for (size_t i = 0; i < tag.size(); ++i) {
      std::string word = tag[i];
      if (!word.empty() && word.back() == ',') word.pop_back();
      if (word.size() < 2 || word[0] != '-' || word == "--") continue;
      OptionDoc o{word, i + 1 < tag.size() && tag[i + 1][0] != '-', item.text};
      out[word.substr(word.find_first_not_of('-'))] = o;
    }
  }
  return out;
}

TEST(ManPage, RendersWithoutWarnings) {
  std::string groff = testing_support::findProgram("groff");
  if (groff.empty()) {
    if (testing_support::missingProgramFails()) FAIL() << "groff is not installed";
    GTEST_SKIP() << "groff is not installed";
  }
  testing_support::CommandResult r = testing_support::runCommand({groff, "-man", "-ww", "-z", SIVO_MAN_PAGE});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

TEST(ManPage, OptionsAreThoseTheProgramTakes) {
  RunResult help = runSivo({"-h"});
  ASSERT_EQ(help.status, 0);
  std::map<std::string, OptionDoc> usage = usageOptions(help.err);
  std::map<std::string, OptionDoc> man = manOptions(manSource());
  ASSERT_FALSE(usage.empty()) << help.err;

  for (const auto& [name, u] : usage) {
    SCOPED_TRACE(u.word);
    auto m = man.find(name);
    ASSERT_NE(m, man.end()) << "the manual page does not describe it";
    EXPECT_EQ(m->second.takesValue, u.takesValue);
    EXPECT_NE(lowered(m->second.text).find(lowered(u.text)), std::string::npos)
        << "the manual page does not say \"" << u.text << "\": " << m->second.text;
  }
  // Every option the manual page names is one the program takes: one with a
  // value runs a query, one without is a help request (the usage text says
  // which options there are, the manual page how to ask for it).
  bool helpDocumented = false;
  for (const auto& [name, m] : man) {
    SCOPED_TRACE(m.word);
    helpDocumented = helpDocumented || !m.takesValue;
    if (m.takesValue) {
      RunResult r = runSivo({m.word, "p"}, {.input = "<p class=a>x</p>"});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
    } else {
      RunResult r = runSivo({m.word});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, help.err);
    }
  }
  EXPECT_TRUE(helpDocumented) << "the manual page does not say how to ask for help";
}

// A situation, and a phrase that the manual page's entry for the status the
// program ends with in it must hold.
struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  RunOptions options;
  const char* phrase;
};

TEST(ManPage, ExitStatusesAreThoseTheProgramEndsWith) {
  // A source this long is always literal text, never an address or a file.
  const std::string longPage = "<p>" + std::string(10000, 'x') + "</p>";
  // Far more output than a pipe holds, so a reader that stops early is felt.
  std::string manyParagraphs;
  for (int i = 0; i < 100000; ++i) manyParagraphs += "<p class=a>x</p>";
  const StatusCase cases[] = {
      {"help", {"--help"}, {}, "help"},
      {"pipe mode", {"-q", "p"}, {.input = "<p class=a>x</p>"}, "pipe mode finished"},
      {"nothing matched", {"-q", "nosuchtag"}, {.input = "<p class=a>x</p>"}, "nothing matched"},
      {"document not loaded", {}, {.stdinTerminal = true}, "could not be loaded"},
      {"bad command line", {"-x"}, {}, "command line is wrong"},
      {"output not written",
       {"-q", "p"},
       {.input = "<p class=a>x</p>", .outputPath = "/dev/full"},
       "could not write"},
      {"reader gone", {"-q", "p"}, {.input = manyParagraphs, .outputLimit = 10}, "stopped reading early"},
      {"explorer without a terminal",
       {longPage},
       {.stdinTerminal = true, .stdoutTerminal = true, .newSession = true, .env = {"TERM=xterm"}},
       "explorer could not start"},
  };
  std::map<int, std::string> documented;
  for (const ManItem& item : testing_support::manItems(manSource(), "EXIT STATUS")) {
    documented[std::stoi(item.tag)] = lowered(item.text);
  }
  ASSERT_FALSE(documented.empty());

  std::set<int> seen;
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    int status = runSivo(c.args, c.options).status;
    seen.insert(status);
    ASSERT_TRUE(documented.count(status)) << "status " << status << " is not in the manual page";
    EXPECT_NE(documented[status].find(c.phrase), std::string::npos)
        << "the entry for status " << status << " does not say \"" << c.phrase << "\"";
  }
  for (const auto& [status, text] : documented) {
    EXPECT_TRUE(seen.count(status)) << "no case ends with status " << status << ": " << text;
  }
}

}  // namespace
