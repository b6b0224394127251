/*
 * Drives sivo in a tmux server of its own. The constructor starts a script in the pane that prints
 * a marker, saves the terminal modes, runs sivo, prints its exit status and saves the modes again.
 * Script and test exchange the modes, the process id and the sign to resume through files in a
 * temporary directory. The waiting methods go through waitFor, which looks at the screen again and
 * again and keeps the last one for lastScreen.
 */
#include "support/tmux_session.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_process.hpp"

namespace testing_support {

namespace {

Lines splitLines(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string chomp(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Gives an empty string when the command cannot be started, the same as for a command without
// output; the exit status is dropped.
std::string runShell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const SessionOptions& o) {
  static int counter = 0;
  dir_ = makeTempDir();
  // Process id and counter together keep sessions apart, both within one test program and between
  // programs running side by side.
  server_ = "sivo-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string doc = dir_ + "/doc.html";
  // The temporary stream is closed at the end of this statement, so the document is complete
  // before sivo starts.
  std::ofstream(doc, std::ios::binary) << o.document;
  // sivo is started by a shell that first records its process id.
  const std::string term = o.term ? "TERM=" + shellQuote(*o.term) : "-u TERM";
  // `term` may be the option "-u TERM", so it has to stand before LANG=, the first assignment,
  // where env stops reading options.
  std::string sivo = "env -u LC_ALL -u LC_CTYPE -u SIVO_EAST_ASIAN -u COLUMNS -u LINES " + term +
                     " LANG=" + o.lang + " " + shellQuote(SIVO_BINARY_PATH);
  const bool piped = o.piped || !o.feed.empty();
  if (!piped) sivo += " " + shellQuote(o.argument.empty() ? doc : o.argument);
  // exec keeps the process id, so the number the shell writes is also that of sivo.
  sivo = "sh -c " + shellQuote("echo $$ > " + shellQuote(dir_ + "/pid") + "; exec " + sivo);
  if (!o.feed.empty()) {
    sivo = o.feed + " | " + sivo;
  } else if (o.piped) {
    sivo = "cat " + shellQuote(doc) + " | " + sivo;
  }
  std::string limits;
  if (o.stackKiB != 0) limits += "ulimit -s " + std::to_string(o.stackKiB) + "; ";
  if (o.addressSpaceKiB != 0) limits += "ulimit -v " + std::to_string(o.addressSpaceKiB) + "; ";
  // The parentheses make a subshell, so the limits do not bind the script that saves the modes
  // afterwards.
  if (!limits.empty()) sivo = "(" + limits + sivo + ")";
  auto save = [&](const std::string& which) { return "stty -g > " + shellQuote(dir_ + "/" + which); };
  // st=$? must follow at once, as the next command would overwrite the status. For a pipeline it
  // is the status of the last part, sivo.
  std::string script = "echo before-marker; " + save("before") + "; " + sivo + "; st=$?; ";
  // 148 is 128 + 20, the number of SIGTSTP on Linux.
  if (o.jobControl) {
    // A stopped job gives the shell the terminal back with status 148; the
    // shell brings it back once the test has looked.
    script = "set -m; " + script + "if [ $st = 148 ]; then " + save("during") + "; while [ ! -e " +
             shellQuote(dir_ + "/resume") + " ]; do sleep 0.02; done; fg >/dev/null; st=$?; fi; ";
  }
  // The sleep keeps the pane alive after sivo ends, so that its screen can still be read.
  script += "echo \"exit status $st\"; " + save("after") + "; exec sleep 600";
  // Quoted twice because two shells read it first: the one that runs the tmux command and the one
  // tmux starts in the pane.
  tmux("new-session -d -x " + std::to_string(o.width) + " -y " + std::to_string(o.height) + " -s main " +
       shellQuote("sh -c " + shellQuote(script)));
}

TmuxSession::~TmuxSession() {
  // The server goes first, since its script still writes into the directory.
  tmux("kill-server");
  removeTree(dir_);
}

std::string TmuxSession::tmux(const std::string& args) const {
  // The empty configuration keeps the user's own settings out. `args` reaches a shell as it is, so
  // callers quote what needs it.
  return runShell("tmux -f /dev/null -L " + server_ + " " + args + " 2>/dev/null");
}

// With -l tmux types the text literally: "Enter" gives five letters here, but one key in press.
void TmuxSession::type(const std::string& text) const { tmux("send-keys -t main -l " + shellQuote(text)); }

void TmuxSession::sendBytes(const std::string& hex) const { tmux("send-keys -t main -H " + hex); }

void TmuxSession::press(const std::string& keys) const { tmux("send-keys -t main " + keys); }

Lines TmuxSession::screen(bool escapes) const {
  return splitLines(tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t main"));
}

std::string TmuxSession::cursor() const {
  return chomp(tmux("display-message -p -t main '#{cursor_x},#{cursor_y}'"));
}

std::string TmuxSession::paneTty() const { return chomp(tmux("display-message -p -t main '#{pane_tty}'")); }

// Looks every 20 ms for up to 15 seconds. `ready` may ignore the screen and test something else,
// as waitForCursor does.
bool TmuxSession::waitFor(const std::function<bool(const Lines&)>& ready) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < giveUp) {
    last_ = screen();
    if (ready(last_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool TmuxSession::waitForCursor(const std::string& xy) {
  return waitFor([&](const Lines&) { return cursor() == xy; });
}

bool TmuxSession::waitForLine(size_t y, const std::string& text) {
  return waitFor([&](const Lines& l) { return l.size() > y && trimRight(l[y]) == text; });
}

bool TmuxSession::waitForScreen(const Lines& lines) {
  return waitFor([&](const Lines& l) {
    if (l.size() != lines.size()) return false;
    for (size_t i = 0; i < l.size(); ++i) {
      if (trimRight(l[i]) != trimRight(lines[i])) return false;
    }
    return true;
  });
}

bool TmuxSession::waitForAnyLine(const std::string& text) {
  return waitFor([&](const Lines& l) {
    for (const std::string& line : l) {
      if (trimRight(line) == text) return true;
    }
    return false;
  });
}

std::string TmuxSession::lastScreen() const {
  std::string out;
  for (const std::string& l : last_) out += l + "\n";
  return out;
}

std::string TmuxSession::modes(const std::string& which) const { return readWholeFile(dir_ + "/" + which); }

bool TmuxSession::modesSaved(const std::string& which) const {
  std::string m = modes(which);
  // The shell creates the file before stty writes to it, so only the closing line feed shows that
  // the modes are complete.
  return !m.empty() && m.back() == '\n';
}

bool TmuxSession::waitForModesSaved(const std::string& which) {
  return waitFor([&](const Lines&) { return modesSaved(which); });
}

int TmuxSession::waitForExit() {
  int status = -1;
  waitFor([&](const Lines& l) {
    for (const std::string& line : l) {
      if (line.rfind("exit status ", 0) == 0) {
        // Skips the 12 characters of "exit status "; the result stays -1 if no such line appears
        // in time.
        status = std::atoi(line.c_str() + 12);
        return true;
      }
    }
    return false;
  });
  return status;
}

int TmuxSession::sivoPid() {
  // The file can exist while still empty, so its content is awaited; 0 stands for a process id
  // that never came.
  bool written = waitFor([&](const Lines&) { return !chomp(modes("pid")).empty(); });
  return written ? std::atoi(modes("pid").c_str()) : 0;
}

void TmuxSession::resume() const { std::ofstream(dir_ + "/resume") << "\n"; }

std::string TmuxSession::trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool shellShows(const Lines& l, const std::vector<std::string>& after) {
  // The marker must be on the top row, followed by the rows of `after`; rows below those are not
  // compared.
  if (l.size() < after.size() + 1 || TmuxSession::trimRight(l[0]) != "before-marker") return false;
  for (size_t i = 0; i < after.size(); ++i) {
    if (TmuxSession::trimRight(l[i + 1]) != after[i]) return false;
  }
  return true;
}

std::string boxed(const std::string& text, size_t inner) {
  // `text` must be no longer than `inner`, as the difference is unsigned. Its length counts bytes,
  // which equal cells only for ASCII.
  return "│" + text + std::string(inner - text.size(), ' ') + "│";
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string numberedLines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

void Tmux::SetUp() {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
}

}  // namespace testing_support
