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

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string run(const std::string& command) {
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

Lines splitLines(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

TmuxSession::TmuxSession(const SessionOptions& o) {
  static int counter = 0;
  dir_ = makeTempDir();
  server_ = "sivo-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string doc = dir_ + "/doc.html";
  std::ofstream(doc, std::ios::binary) << o.document;
  std::string sivo = "env -u LC_ALL -u LC_CTYPE -u SIVO_EAST_ASIAN -u COLUMNS -u LINES TERM=" + o.term +
                     " LANG=" + o.lang + " " + shellQuote(SIVO_BINARY_PATH);
  sivo = o.piped ? "cat " + shellQuote(doc) + " | " + sivo : sivo + " " + shellQuote(doc);
  if (o.addressSpaceKiB != 0) sivo = "(ulimit -v " + std::to_string(o.addressSpaceKiB) + "; " + sivo + ")";
  const std::string script = "echo before-marker; stty -g > " + shellQuote(dir_ + "/before") + "; " + sivo +
                             "; echo \"exit status $?\"; stty -g > " + shellQuote(dir_ + "/after") +
                             "; exec sleep 600";
  tmux("new-session -d -x " + std::to_string(o.width) + " -y " + std::to_string(o.height) + " -s main " +
       shellQuote("sh -c " + shellQuote(script)));
}

TmuxSession::~TmuxSession() {
  tmux("kill-server");
  removeTree(dir_);
}

std::string TmuxSession::tmux(const std::string& args) const {
  return run("tmux -f /dev/null -L " + server_ + " " + args + " 2>/dev/null");
}

void TmuxSession::type(const std::string& text) const { tmux("send-keys -t main -l " + shellQuote(text)); }

void TmuxSession::sendBytes(const std::string& hex) const { tmux("send-keys -t main -H " + hex); }

void TmuxSession::press(const std::string& keys) const { tmux("send-keys -t main " + keys); }

Lines TmuxSession::screen(bool escapes) const {
  return splitLines(tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t main"));
}

std::string TmuxSession::cursor() const {
  std::string s = tmux("display-message -p -t main '#{cursor_x},#{cursor_y}'");
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The pane runs the script's shell; sivo is its one child while it runs
// (env executes it in its own process).
pid_t TmuxSession::sivoPid() const {
  const std::string shell = tmux("display-message -p -t main '#{pane_pid}'");
  const std::string child = run("pgrep -P " + std::to_string(std::atol(shell.c_str())) + " 2>/dev/null");
  const long pid = std::atol(child.c_str());
  return pid > 0 ? static_cast<pid_t>(pid) : -1;
}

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

std::string TmuxSession::lastScreen() const {
  std::string out;
  for (const std::string& l : last_) out += l + "\n";
  return out;
}

std::string TmuxSession::modes(const std::string& which) const {
  std::ifstream in(dir_ + "/" + which);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TmuxSession::modesSavedAfter() const {
  std::string m = modes("after");
  return !m.empty() && m.back() == '\n';
}

std::string TmuxSession::trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string boxed(const std::string& text, size_t inner) {
  return "│" + text + std::string(inner - text.size(), ' ') + "│";
}

}  // namespace testing_support
