/*
 * Turns man(7) source into plain text, one source line at a time. roffText handles a single line:
 * it splits a request into arguments, joins them the way the font macro prints them, and replaces
 * escapes last. manItems and manNoFillText walk the whole source with flags that say whether the
 * current line lies in a wanted section, paragraph or block, and pass the lines they keep through
 * roffText. Nothing is remembered between calls.
 */
#include "support/man_page.hpp"

#include <sstream>
#include <utility>

namespace testing_support {

namespace {

// The escapes the manual page uses, and what they print.
constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
    {"\\fB", ""},   {"\\fI", ""},    {"\\fR", ""},    {"\\fP", ""},   {"\\-", "-"},         {"\\(dq", "\""},
    {"\\(aq", "'"}, {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\(em", "-"}, {"\\&", ""},          {"\\ ", " "},
    {"\\e", "\\"},  {"\\(rs", "\\"}, {"\\(ga", "`"},  {"\\(ti", "~"}, {"\\[:a]", "\u00e4"},
};

std::string unescape(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '\\') {
      for (const auto& [from, to] : kEscapes) {
        // No escape in the table is a prefix of another, so at most one entry matches and their
        // order does not matter.
        if (text.substr(i).starts_with(from)) {
          out += to;
          // The replacement is not scanned again: \efB prints a backslash and the letters fB, not
          // a font change.
          i += from.size();
          replaced = true;
          break;
        }
      }
    }
    // A backslash that begins no listed escape is copied like any other character.
    if (!replaced) out += text[i++];
  }
  return out;
}

// A request's arguments: words separated by blanks, a double-quoted word
// keeping its blanks.
std::vector<std::string> requestArguments(std::string_view rest) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    size_t end;
    if (rest[i] == '"') {
      end = rest.find('"', i + 1);
      if (end == std::string_view::npos) end = rest.size();
      args.emplace_back(rest.substr(i + 1, end - i - 1));
      // Without a closing quote the word runs to the end and i lands one past the size, which
      // still ends the loop.
      i = end + 1;
    } else {
      end = rest.find(' ', i);
      if (end == std::string_view::npos) end = rest.size();
      args.emplace_back(rest.substr(i, end - i));
      i = end;
    }
  }
  return args;
}

std::vector<std::string> sourceLines(const std::string& source) {
  std::vector<std::string> lines;
  std::istringstream in(source);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The name must fill the line or be followed by a blank, so .SHx does not count as .SH.
bool isRequest(const std::string& line, std::string_view name) {
  return line == "." + std::string(name) || line.starts_with("." + std::string(name) + " ");
}

}  // namespace

std::string roffText(std::string_view line) {
  if (!line.starts_with('.')) return unescape(line);
  size_t space = line.find(' ');
  std::string_view name = line.substr(1, space == std::string_view::npos ? line.npos : space - 1);
  std::vector<std::string> args = requestArguments(space == std::string_view::npos ? "" : line.substr(space + 1));
  std::string joined;
  // These macros put a blank between arguments, the two-letter ones do not: ".B a b" gives "a b",
  // ".BR a b" gives "ab".
  if (name == "B" || name == "I" || name == "SM") {
    for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
  } else if (name.size() == 2 && std::string_view("BIR").find(name[0]) != std::string_view::npos &&
             std::string_view("BIR").find(name[1]) != std::string_view::npos) {
    for (const std::string& a : args) joined += a;
  }
  return unescape(joined);
}

std::vector<ManItem> manItems(const std::string& source, std::string_view section) {
  std::vector<std::string> lines = sourceLines(source);
  std::vector<ManItem> items;
  bool inSection = false;
  bool inItem = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (isRequest(line, "SH")) {
      // Reads the heading as if it were a .B line, so quotes and escapes are handled alike: ".SH
      // NAME" becomes ".B NAME" and gives "NAME".
      inSection = roffText(".B" + line.substr(3)) == section;
      inItem = false;
    } else if (!inSection) {
      continue;
    } else if (isRequest(line, "TP") && i + 1 < lines.size()) {
      // Takes the next line as the tag and steps over it, so that it is not also added to the
      // body.
      items.push_back({roffText(lines[++i]), ""});
      inItem = true;
    } else if (isRequest(line, "PP") || isRequest(line, "SS")) {
      inItem = false;
    } else if (inItem) {
      std::string text = roffText(line);
      // Requests that print nothing must not add a joining blank.
      if (text.empty()) continue;
      std::string& body = items.back().text;
      body += (body.empty() ? "" : " ") + text;
    }
  }
  return items;
}

std::string manNoFillText(const std::string& source) {
  std::string out;
  bool noFill = false;
  for (const std::string& line : sourceLines(source)) {
    if (isRequest(line, "nf")) {
      noFill = true;
    } else if (isRequest(line, "fi")) {
      noFill = false;
    } else if (noFill) {
      out += roffText(line) + "\n";
    }
  }
  return out;
}

}  // namespace testing_support
