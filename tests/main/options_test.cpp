/*
 * Checks parseOptions against a table of command lines, and usageText against its exact output.
 * The rows fix the grammar: one or two hyphens start a flag, its value follows an equals sign or
 * is the next word, and parsing stops at the first non-option word, at "--", at help or at a
 * failure.
 */
#include "main/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// For Help and Fail rows the query and positionals are fillers that the loop does not compare.
struct OptionCase {
  std::vector<std::string_view> words;
  OptionOutcome outcome;
  std::string query;
  // Views into string literals, so they stay valid for the whole run.
  std::vector<std::string_view> positionals;
  std::string message;
};

TEST(ParseOptions, Table) {
  const OptionCase cases[] = {
      {{}, OptionOutcome::Run, "", {}, ""},
      {{"-q", "a b"}, OptionOutcome::Run, "a b", {}, ""},
      {{"--q", "p"}, OptionOutcome::Run, "p", {}, ""},
      {{"--q=p"}, OptionOutcome::Run, "p", {}, ""},
      {{"-q=p=x"}, OptionOutcome::Run, "p=x", {}, ""},
      {{"-q="}, OptionOutcome::Run, "", {}, ""},
      {{"-q", "a", "-q", "b"}, OptionOutcome::Run, "b", {}, ""},
      // The value is the next word whatever it looks like.
      {{"-q", "--"}, OptionOutcome::Run, "--", {}, ""},
      {{"-q", "-h"}, OptionOutcome::Run, "-h", {}, ""},
      // The first non-option word ends parsing; later options are positional.
      {{"page.html", "-q", "a"}, OptionOutcome::Run, "", {"page.html", "-q", "a"}, ""},
      {{"-q", "a", "x", "y"}, OptionOutcome::Run, "a", {"x", "y"}, ""},
      {{"-", "-q", "a"}, OptionOutcome::Run, "", {"-", "-q", "a"}, ""},
      {{"", "-q"}, OptionOutcome::Run, "", {"", "-q"}, ""},
      // "--" is consumed and ends parsing.
      {{"--", "-q", "a"}, OptionOutcome::Run, "", {"-q", "a"}, ""},
      {{"-q", "a", "--"}, OptionOutcome::Run, "a", {}, ""},
      // Help, also with a value and even when a bad option follows.
      {{"-h"}, OptionOutcome::Help, "", {}, ""},
      {{"--help"}, OptionOutcome::Help, "", {}, ""},
      {{"-help=1"}, OptionOutcome::Help, "", {}, ""},
      {{"-h", "-bogus"}, OptionOutcome::Help, "", {}, ""},
      // Failures.
      {{"-q"}, OptionOutcome::Fail, "", {}, "flag needs an argument: -q"},
      {{"--q"}, OptionOutcome::Fail, "", {}, "flag needs an argument: -q"},
      {{"-x"}, OptionOutcome::Fail, "", {}, "flag provided but not defined: -x"},
      {{"--xyz=1"}, OptionOutcome::Fail, "", {}, "flag provided but not defined: -xyz"},
      {{"-Q", "a"}, OptionOutcome::Fail, "", {}, "flag provided but not defined: -Q"},
      {{"---q"}, OptionOutcome::Fail, "", {}, "bad flag syntax: ---q"},
      {{"-=q"}, OptionOutcome::Fail, "", {}, "bad flag syntax: -=q"},
      {{"--=x"}, OptionOutcome::Fail, "", {}, "bad flag syntax: --=x"},
      {{"-q", "a", "-x"}, OptionOutcome::Fail, "", {}, "flag provided but not defined: -x"},
  };
  for (const OptionCase& c : cases) {
    std::string line;
    // Joins the words so that a failure names its command line.
    for (std::string_view w : c.words) line += std::string(w) + " ";
    SCOPED_TRACE(line);
    Options got = parseOptions(c.words);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(got.message, c.message);
    // A failure may come after a value was already read, as in "-q a -x", so what the other fields
    // hold then is left open.
    if (c.outcome == OptionOutcome::Run) {
      EXPECT_EQ(got.query, c.query);
      EXPECT_EQ(got.positionals, c.positionals);
    }
  }
}

TEST(UsageText, ThreeLines) {
  // The program name appears as passed, and the description line is indented by four spaces and a
  // tab.
  EXPECT_EQ(usageText("./sivo"), "Usage of ./sivo:\n  -q string\n    \tinitial query for sivo\n");
}

}  // namespace
}  // namespace cli
