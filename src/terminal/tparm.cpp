#include "terminal/tparm.hpp"

#include <algorithm>
#include <cstdio>

namespace terminal {

namespace {

constexpr int kMaxParams = 9;

// One value of the evaluation stack: a number or a text.
struct StackValue {
  bool isText = false;
  int number = 0;
  std::string text;
};

class Expander {
 public:
  Expander(std::string_view cap, std::initializer_list<int> args, TermOutput& out) : cap_(cap), out_(out) {
    int i = 0;
    for (int a : args) {
      if (i == kMaxParams) break;
      params_[i++] = a;
    }
  }

  void run() {
    while (pos_ < cap_.size()) {
      char c = cap_[pos_++];
      if (c == '$' && pos_ < cap_.size() && cap_[pos_] == '<' && delay()) continue;
      if (c != '%') {
        out_.bytes += c;
        continue;
      }
      if (pos_ == cap_.size()) break;
      op(cap_[pos_++]);
    }
  }

 private:
  // "$<n>", "$<n*>", "$<n/>", with n possibly "12.5": a pause. Returns false
  // (nothing consumed beyond the "$") when the text is no delay mark.
  bool delay() {
    size_t p = pos_ + 1;
    int ms = 0;
    bool digits = false;
    while (p < cap_.size() && cap_[p] >= '0' && cap_[p] <= '9') {
      ms = ms * 10 + (cap_[p++] - '0');
      if (ms > 100000) ms = 100000;
      digits = true;
    }
    if (p < cap_.size() && cap_[p] == '.') {
      ++p;
      bool frac = false;
      while (p < cap_.size() && cap_[p] >= '0' && cap_[p] <= '9') {
        frac = frac || cap_[p] != '0';
        ++p;
      }
      if (frac) ++ms;
    }
    while (p < cap_.size() && (cap_[p] == '*' || cap_[p] == '/')) ++p;
    if (!digits || p >= cap_.size() || cap_[p] != '>') return false;
    pos_ = p + 1;
    if (ms > 0) out_.pauses.push_back({out_.bytes.size(), ms});
    return true;
  }

  // The stack is a fixed array: expanding allocates nothing. Pushing onto a
  // full stack overwrites its top, which only malformed strings do.
  void push(int n) {
    if (depth_ == kStackSize) depth_ = kStackSize - 1;
    stack_[depth_].isText = false;
    stack_[depth_].number = n;
    ++depth_;
  }
  int popNumber() {
    if (depth_ == 0) return 0;
    const StackValue& v = stack_[--depth_];
    return v.isText ? 0 : v.number;
  }
  std::string popText() {
    if (depth_ == 0) return "0";
    const StackValue& v = stack_[--depth_];
    return v.isText ? v.text : std::to_string(v.number);
  }

  // %[[:]flags][width[.precision]][doxXs], written by snprintf. A conversion
  // that printf would not take as written is refused: a second "." (%.2.5d,
  // %3..d), a width or precision beyond the 63 bytes kept of the result
  // (printf would still produce and pad all of it), "#" on d or s, a leading
  // 0 on s. A refused conversion writes nothing and pops nothing; its text up
  // to the conversion letter is skipped.
  void formatted(char first) {
    size_t p = pos_ - 1;
    if (first == ':') ++p;
    bool minus = false, plus = false, hash = false, space = false;
    for (; p < cap_.size(); ++p) {
      const char c = cap_[p];
      if (c == '-') minus = true;
      else if (c == '+') plus = true;
      else if (c == '#') hash = true;
      else if (c == ' ') space = true;
      else break;
    }
    const bool zero = p < cap_.size() && cap_[p] == '0';
    int width = -1;
    int precision = -1;
    bool refused = false;
    auto readNumber = [&](int& value) {
      value = 0;
      for (; p < cap_.size() && cap_[p] >= '0' && cap_[p] <= '9'; ++p) {
        if (value <= 63) value = value * 10 + (cap_[p] - '0');
      }
      refused = refused || value > 63;
    };
    if (p < cap_.size() && cap_[p] >= '0' && cap_[p] <= '9') readNumber(width);
    if (p < cap_.size() && cap_[p] == '.') {
      ++p;
      readNumber(precision);
    }
    if (p < cap_.size() && cap_[p] == '.') {
      refused = true;
      while (p < cap_.size() && (cap_[p] == '.' || (cap_[p] >= '0' && cap_[p] <= '9'))) ++p;
    }
    if (p >= cap_.size() || refused) {
      pos_ = p;
      return;
    }
    const char conv = cap_[p];
    const bool numeric = conv == 'd' || conv == 'o' || conv == 'x' || conv == 'X';
    if (!numeric && conv != 's') {
      pos_ = p + 1;  // no conversion letter: the whole text is skipped
      return;
    }
    if ((hash && (conv == 'd' || conv == 's')) || (zero && conv == 's')) {
      pos_ = p;
      return;
    }
    pos_ = p + 1;
    // At most "%-+# 0" and "63.63" and the letter: the format fits in 16 bytes.
    char format[16];
    size_t f = 0;
    format[f++] = '%';
    if (minus) format[f++] = '-';
    if (plus) format[f++] = '+';
    if (hash) format[f++] = '#';
    if (space) format[f++] = ' ';
    if (zero) format[f++] = '0';
    auto appendNumber = [&](int value) {
      if (value >= 10) format[f++] = static_cast<char>('0' + value / 10);
      format[f++] = static_cast<char>('0' + value % 10);
    };
    if (width > 0) appendNumber(width);
    if (precision >= 0) {
      format[f++] = '.';
      appendNumber(precision);
    }
    format[f++] = conv;
    format[f] = '\0';
    char buf[64];
    int n = 0;
    if (numeric) {
      n = std::snprintf(buf, sizeof buf, format, popNumber());
    } else {
      std::string text = popText();
      n = std::snprintf(buf, sizeof buf, format, text.c_str());
    }
    if (n > 0) out_.bytes.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
  }

  // Skips the rest of a %? branch: to the matching %e (when `toElse`) or
  // %;, past nested conditionals.
  void skipBranch(bool toElse) {
    int depth = 0;
    while (pos_ < cap_.size()) {
      char c = cap_[pos_++];
      if (c != '%' || pos_ == cap_.size()) continue;
      char o = cap_[pos_++];
      if (o == '?') {
        ++depth;
      } else if (o == ';') {
        if (depth == 0) return;
        --depth;
      } else if (o == 'e' && depth == 0 && toElse) {
        return;
      }
    }
  }

  void op(char o) {
    switch (o) {
      case '%': out_.bytes += '%'; break;
      case 'c': {
        int v = popNumber();
        // a NUL byte is sent as 0x80, as terminfo does
        out_.bytes += static_cast<char>(v == 0 ? 0x80 : v);
        break;
      }
      case 's': out_.bytes += popText(); break;
      // clang-format off
      case 'd': case 'o': case 'x': case 'X':
      case ':': case '0': case '1': case '2': case '3': case '4': case '5': case '6':
      case '7': case '8': case '9': case '.': case '#': case ' ':
        // clang-format on
        formatted(o);
        break;
      case 'p':
        if (pos_ < cap_.size()) {
          int i = cap_[pos_++] - '1';
          push(i >= 0 && i < kMaxParams ? params_[i] : 0);
        }
        break;
      case 'P':
        if (pos_ < cap_.size()) {
          char v = cap_[pos_++];
          if (v >= 'a' && v <= 'z') dynamic_[v - 'a'] = popNumber();
          if (v >= 'A' && v <= 'Z') static_[v - 'A'] = popNumber();
        }
        break;
      case 'g':
        if (pos_ < cap_.size()) {
          char v = cap_[pos_++];
          if (v >= 'a' && v <= 'z') push(dynamic_[v - 'a']);
          else if (v >= 'A' && v <= 'Z') push(static_[v - 'A']);
          else push(0);
        }
        break;
      case '\'':
        if (pos_ + 1 < cap_.size()) {
          push(static_cast<unsigned char>(cap_[pos_]));
          pos_ += 2;  // the character and the closing quote
        }
        break;
      case '{': {
        // Clamped at 10^9 after each digit, so the next step cannot overflow.
        long long v = 0;
        bool neg = pos_ < cap_.size() && cap_[pos_] == '-';
        if (neg) ++pos_;
        while (pos_ < cap_.size() && cap_[pos_] >= '0' && cap_[pos_] <= '9') {
          v = v * 10 + (cap_[pos_++] - '0');
          if (v > 1000000000) v = 1000000000;
        }
        if (pos_ < cap_.size() && cap_[pos_] == '}') ++pos_;
        push(static_cast<int>(neg ? -v : v));
        break;
      }
      case 'l': push(static_cast<int>(popText().size())); break;
      // clang-format off
      case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
      case '=': case '>': case '<': case 'A': case 'O': {
        // clang-format on
        long long b = popNumber();
        long long a = popNumber();
        long long r = 0;
        switch (o) {
          case '+': r = a + b; break;
          case '-': r = a - b; break;
          case '*': r = a * b; break;
          case '/': r = b == 0 ? 0 : a / b; break;
          case 'm': r = b == 0 ? 0 : a % b; break;
          case '&': r = a & b; break;
          case '|': r = a | b; break;
          case '^': r = a ^ b; break;
          case '=': r = a == b; break;
          case '>': r = a > b; break;
          case '<': r = a < b; break;
          case 'A': r = a && b; break;
          case 'O': r = a || b; break;
          default: break;
        }
        push(static_cast<int>(r));
        break;
      }
      case '!': push(!popNumber()); break;
      case '~': push(~popNumber()); break;
      case 'i':
        // Wraps like the unsigned arithmetic of the terminal, never overflows.
        params_[0] = static_cast<int>(static_cast<unsigned>(params_[0]) + 1u);
        params_[1] = static_cast<int>(static_cast<unsigned>(params_[1]) + 1u);
        break;
      case '?': break;
      case 't':
        if (popNumber() == 0) skipBranch(true);
        break;
      case 'e': skipBranch(false); break;
      case ';': break;
      default: break;  // unknown operator: skipped
    }
  }

  std::string_view cap_;
  size_t pos_ = 0;
  TermOutput& out_;
  int params_[kMaxParams] = {};
  int dynamic_[26] = {};
  int static_[26] = {};
  static constexpr int kStackSize = 32;
  StackValue stack_[kStackSize];
  int depth_ = 0;
};

}  // namespace

void expandParams(std::string_view cap, std::initializer_list<int> args, TermOutput& out) {
  Expander(cap, args, out).run();
}

std::string expandParams(std::string_view cap, std::initializer_list<int> args) {
  TermOutput out;
  expandParams(cap, args, out);
  return std::move(out.bytes);
}

}  // namespace terminal
