/*
 * Turns a terminal name into a TermDesc. TermDescSet::find looks first among descriptions it
 * already fetched, then in the built-in table, then through fewer-colour relatives of a
 * "-256color" or "-truecolor" name, and last runs the external infocmp program. Built-in entries
 * and infocmp output go through the same parser, parseInfocmp, which undoes the listing's escapes
 * and fills the description. What infocmp delivers is kept under the requested name, so a later
 * lookup of that name starts no process. One mutex guards this store and is held for the whole
 * lookup.
 */
#include "terminal/term_desc.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/error.hpp"
#include "base/format_message.hpp"

namespace terminal {

namespace {

// The standard 256-colour forms used when a "-256color" name falls back to
// a description with fewer colours.
constexpr std::string_view kSetaf256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
// Colours 0-7 give 40-47, 8-15 give 100-107, and the rest use the indexed form: 1 becomes "41", 9
// becomes "101", 200 becomes "48;5;200".
constexpr std::string_view kSetab256 = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
constexpr std::string_view kColorReset256 = "\x1b[39;49m";

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Resolves the escapes of a capability value as terminfo listings write them.
std::string unescape(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    // A caret takes the low five bits of the next character, so ^H is 0x48 & 0x1F = 8; ^? is DEL.
    // A caret that ends the value stands for itself.
    if (c == '^' && i + 1 < v.size()) {
      char n = v[++i];
      out += n == '?' ? '\x7f' : static_cast<char>(n & 0x1F);
      continue;
    }
    if (c != '\\' || i + 1 == v.size()) {
      out += c;
      continue;
    }
    char n = v[++i];
    switch (n) {
      // clang-format off
      case 'E': case 'e': out += '\x1b'; break;
      case 'n': case 'l': out += '\n'; break;
      // clang-format on
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 's': out += ' '; break;
      case 'a': out += '\a'; break;
      default:
        if (isOctal(n)) {
          int value = 0;
          size_t k = 0;
          // Here i is still on the first digit. At most three digits are taken: \0331 yields 27
          // (ESC) and then a plain "1".
          while (k < 3 && i < v.size() && isOctal(v[i])) {
            value = value * 8 + (v[i] - '0');
            ++i;
            ++k;
          }
          // The loop above stopped one past the last digit, and the outer loop advances again;
          // without this step the next character would be lost.
          --i;
          // a NUL byte is written as 0x80, as terminfo does
          out += static_cast<char>(value == 0 ? 0x80 : value & 0xFF);
        } else {
          out += n;  // \\ \^ \, \: and any other escaped character
        }
    }
  }
  return out;
}

// The view need not end in a NUL, which strtol requires, hence the copy. Base 0 also accepts 0x
// hexadecimal and leading-zero octal; text without a number gives 0.
int parseNumber(std::string_view v) {
  std::string s(v);
  return static_cast<int>(std::strtol(s.c_str(), nullptr, 0));
}

// With hasDescription the last part is free text, not a name, and is dropped: "a|b|some terminal"
// gives name a and alias b. A lone part is kept as the name, so parts.front() is always valid.
void splitNames(std::string_view names, bool hasDescription, TermDesc& desc) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t bar = names.find('|', start);
    parts.emplace_back(names.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (hasDescription && parts.size() > 1) parts.pop_back();
  desc.name = parts.front();
  desc.aliases.assign(parts.begin() + 1, parts.end());
}

std::optional<TermDesc> findIn(std::string_view name, const std::map<std::string, TermDesc, std::less<>>& added) {
  if (auto it = added.find(name); it != added.end()) return it->second;
  return builtinTermDesc(name);
}

// A description found for a "-256color" name through a fewer-colour entry:
// 256 colours with the standard colour strings.
TermDesc upgradeTo256(TermDesc desc, std::string_view name) {
  // The description takes the requested name. The aliases belong to the entry with fewer colours,
  // so they must not carry over.
  desc.name = std::string(name);
  desc.aliases.clear();
  desc.colors = 256;
  desc.set("setaf", kSetaf256);
  desc.set("setab", kSetab256);
  desc.set("op", kColorReset256);
  return desc;
}

// The name must end in "-256color", or the subtraction below would wrap; both calls in find()
// ensure it. An exact entry is returned unchanged, while one found as "-88color" or "-color" is
// upgraded.
std::optional<TermDesc> find256(std::string_view name, const std::map<std::string, TermDesc, std::less<>>& added) {
  if (auto d = findIn(name, added)) return d;
  std::string_view base = name.substr(0, name.size() - std::string_view("-256color").size());
  for (std::string_view suffix : {"-88color", "-color"}) {
    if (auto d = findIn(std::string(base) + std::string(suffix), added)) return upgradeTo256(*d, name);
  }
  return std::nullopt;
}

}  // namespace

// The view points into the stored string, so it must not outlive this description or a change to
// that capability. An absent capability reads as empty.
std::string_view TermDesc::get(std::string_view cap) const {
  auto it = strings_.find(cap);
  return it == strings_.end() ? std::string_view() : std::string_view(it->second);
}

bool TermDesc::has(std::string_view cap) const { return strings_.find(cap) != strings_.end(); }

// An empty value removes the capability, so a stored string is never empty and has() agrees with a
// non-empty get().
void TermDesc::set(std::string_view cap, std::string_view value) {
  if (value.empty()) {
    if (auto it = strings_.find(cap); it != strings_.end()) strings_.erase(it);
    return;
  }
  strings_.insert_or_assign(std::string(cap), std::string(value));
}

std::string TermDesc::pasteOff() const {
  if (has("BD")) return std::string(get("BD"));
  return hasMouse() ? "\x1b[?2004l" : "";
}

std::string TermDesc::mouseReset() const {
  return hasMouse() ? "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l" : "";
}

std::string TermDesc::pasteStart() const {
  if (has("PS")) return std::string(get("PS"));
  return hasMouse() ? "\x1b[200~" : "";
}

std::string TermDesc::pasteEnd() const {
  if (has("PE")) return std::string(get("PE"));
  return hasMouse() ? "\x1b[201~" : "";
}

// Expects one capability per line, as infocmp -1 prints. When names is given it supplies the name
// and aliases, and unindented lines of the listing are ignored.
base::Result<TermDesc> parseInfocmp(std::string_view listing, std::string_view names) {
  TermDesc desc;
  bool named = false;
  if (!names.empty()) {
    splitNames(names, false, desc);
    named = true;
  }
  bool xt = false;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t nl = listing.find('\n', pos);
    std::string_view line = listing.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    pos = nl == std::string_view::npos ? listing.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Indentation tells a capability from the name line, so it has to be noted before the blanks
    // are stripped.
    bool indented = line.front() == '\t' || line.front() == ' ';
    while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
    if (!line.empty() && line.back() == ',') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!indented) {
      if (!named) {
        splitNames(line, true, desc);
        named = true;
      }
      continue;
    }
    size_t eq = line.find('=');
    size_t hash = line.find('#');
    // Whichever sign comes first decides the kind: "cols#80" is a number, while a string value may
    // itself contain "#".
    if (eq != std::string_view::npos && (hash == std::string_view::npos || eq < hash)) {
      desc.set(line.substr(0, eq), unescape(line.substr(eq + 1)));
    } else if (hash != std::string_view::npos) {
      std::string_view key = line.substr(0, hash);
      int value = parseNumber(line.substr(hash + 1));
      if (key == "cols") desc.columns = value;
      if (key == "lines") desc.lines = value;
      if (key == "colors") desc.colors = value;
    } else if (line == "am") {
      desc.autoMargin = true;
    } else if (line == "XT") {
      xt = true;
    }
  }
  if (!named) return base::Error{"terminal description without a name"};
  // Fewer than 8 colours, or no string to set them with, counts as no colour at all.
  if (desc.colors < 8 || !desc.has("setaf")) desc.colors = 0;
  // xterm-style modifiers: the XT flag, or Ctrl-Right written as xterm does
  desc.xtermModifiers = xt || desc.get("kRIT5") == "\x1b[1;5C";
  return desc;
}

std::optional<TermDesc> builtinTermDesc(std::string_view name) {
  for (size_t i = 0; i < kBuiltinTermCount; ++i) {
    std::string_view names = kBuiltinTerms[i].names;
    size_t start = 0;
    bool match = false;
    while (start <= names.size()) {
      size_t bar = names.find('|', start);
      // Compares whole names between the bars, so "foo" does not match an entry that only lists
      // "foo-color".
      std::string_view one = names.substr(start, bar == std::string_view::npos ? bar : bar - start);
      if (one == name) {
        match = true;
        break;
      }
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    if (!match) continue;
    auto desc = parseInfocmp(kBuiltinTerms[i].listing, names);
    if (desc) return std::move(desc).value();
  }
  return std::nullopt;
}

base::Result<std::string> runInfocmp(std::string_view name, std::string_view path) {
  std::string program;
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    std::string_view dir = path.substr(start, colon == std::string_view::npos ? colon : colon - start);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/infocmp";
    if (access(candidate.c_str(), X_OK) == 0) {
      program = candidate;
      break;
    }
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (program.empty()) return base::Error{"cannot run infocmp: not found in the search path"};

  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of infocmp; the copy that dup2 makes on
  // descriptor 1 does not inherit the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return base::wrapError("cannot run infocmp: %s", {base::errnoText(errno)});
  }
  std::string nameArg(name);
  // -x: the extended capabilities too, among them the modified keys (kLFT3,
  // kRIT5, ...) that the key table reads.
  const char* argv[] = {"infocmp", "-1", "-x", nameArg.c_str(), nullptr};
  pid_t pid = fork();
  if (pid < 0) {
    // Saved first, because close() may overwrite errno.
    int err = errno;
    close(fds[0]);
    close(fds[1]);
    return base::wrapError("cannot run infocmp: %s", {base::errnoText(err)});
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec. The program may
    // ignore SIGPIPE; the child gets the default back.
    signal(SIGPIPE, SIG_DFL);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 2);
    }
    dup2(fds[1], 1);
    execv(program.c_str(), const_cast<char* const*>(argv));
    // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent; the parent tests for 127 below.
    _exit(127);
  }
  // While the parent held this write end, the read loop would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[4096];
  while (true) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the output is drained: a child blocked on a full pipe would never exit. An
  // interrupted wait is retried.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return base::Error{"cannot run infocmp"};
  }
  // Death by a signal is reported the way shells do: signal 9 gives 137.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return base::wrapError("infocmp -1 -x %q: exit status %d", {nameArg, code});
}

base::Result<TermDesc> TermDescSet::find(std::string_view name, const base::EnvLookup& env) {
  // No database has an entry without a name: say what is missing instead.
  if (name.empty()) return base::Error{env("TERM").has_value() ? "TERM is empty" : "TERM is not set"};
  std::lock_guard<std::mutex> lock(mu_);
  if (auto d = findIn(name, added_)) return *d;
  if (name.ends_with("-truecolor")) {
    std::string base(name.substr(0, name.size() - std::string_view("-truecolor").size()));
    // "foo-truecolor" is first tried as "foo-256color", and the result carries the name it was
    // found or upgraded under, not the requested one.
    if (auto d = find256(base + "-256color", added_)) return *d;
    for (std::string_view suffix : {"-88color", "-color", ""}) {
      if (auto d = findIn(base + std::string(suffix), added_)) return *d;
    }
  }
  if (name.ends_with("-256color")) {
    if (auto d = find256(name, added_)) return *d;
  }
  auto listing = runInfocmp(name, env("PATH").value_or(""));
  if (!listing) return listing.error();
  auto desc = parseInfocmp(listing.value());
  if (!desc) return desc.error();
  if (!desc.value().has("cup")) return base::Error{"terminal not cursor addressable"};
  // Only successful results are stored, so a name that failed runs infocmp again next time.
  added_.insert_or_assign(std::string(name), desc.value());
  return desc;
}

// The set is built on the first call, which C++ makes thread-safe, and all callers share its
// stored descriptions.
TermDescSet& processTermDescSet() {
  static TermDescSet set;
  return set;
}

}  // namespace terminal
