#pragma once
// The command line: the option q, help requests, and the usage text.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What parsing the command line decided.
enum class OptionOutcome { Run, Help, Fail };

// The parsed command line. On Fail, `message` holds the message line
// (without its line feed).
struct Options {
  OptionOutcome outcome = OptionOutcome::Run;
  std::string query;
  std::vector<std::string_view> positionals;
  std::string message;
};

// Parses the words after the invocation name. Never ends the process: the
// caller acts on the outcome.
Options parseOptions(std::span<const std::string_view> words);

// The three-line usage text for the invocation name `program`.
std::string usageText(std::string_view program);

}  // namespace cli
