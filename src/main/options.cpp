/*
 * Scans the words from left to right, with `i` at the next unread word, until a positional, "--"
 * or the end. Help and Fail return at once, so the positionals are filled only on Run.
 */
#include "main/options.hpp"

#include "base/format_message.hpp"

namespace cli {

Options parseOptions(std::span<const std::string_view> words) {
  Options opts;
  size_t i = 0;
  while (i < words.size()) {
    std::string_view word = words[i];
    // A lone "-" or an empty word counts as a positional.
    if (word.size() < 2 || word[0] != '-') break;  // first positional, not consumed
    ++i;
    size_t dashes = 1;
    if (word[1] == '-') {
      if (word.size() == 2) break;  // "--" ends option parsing and is consumed
      dashes = 2;
    }
    std::string_view name = word.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      opts.outcome = OptionOutcome::Fail;
      opts.message = base::formatMessage("bad flag syntax: %s", {word});
      return opts;
    }
    bool hasValue = false;
    std::string_view value;
    // The search can start at 1 because a leading "=" was refused above; the first "=" splits, so
    // "-q=a=b" gives the value "a=b".
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name != "q") {
      if (name == "h" || name == "help") {
        opts.outcome = OptionOutcome::Help;
        return opts;
      }
      opts.outcome = OptionOutcome::Fail;
      opts.message = base::formatMessage("flag provided but not defined: -%s", {name});
      return opts;
    }
    if (!hasValue) {
      if (i == words.size()) {
        opts.outcome = OptionOutcome::Fail;
        opts.message = base::formatMessage("flag needs an argument: -%s", {name});
        return opts;
      }
      // The next word is taken whatever it looks like: "-q -h" sets the query to "-h" and asks for
      // no help.
      value = words[i++];
    }
    opts.query = std::string(value);
  }
  opts.positionals.assign(words.begin() + static_cast<ptrdiff_t>(i), words.end());
  return opts;
}

std::string usageText(std::string_view program) {
  return base::formatMessage("Usage of %s:\n  -q string\n    \tinitial query for sivo\n", {program});
}

}  // namespace cli
