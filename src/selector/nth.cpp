/*
 * Parses an+b arguments into the two numbers a and b, and tests positions against them. The
 * keywords are handled first, then a sign, digits and "n", with whatever follows "n" left to a
 * shared tail reader. The formula can be partly set when an error is returned.
 */
#include "selector/nth.hpp"

#include <string>

#include "base/ascii.hpp"
#include "base/format_message.hpp"

namespace selector {

namespace {

constexpr const char* kNthEof = "unexpected EOF while attempting to parse expression of form an+b";
constexpr const char* kNthBadChar = "unexpected character while attempting to parse expression of form an+b";

// The part after "n": an optional signed b, white space allowed around the sign.
base::Result<void> readNthTail(Cursor& cur, NthFormula& formula) {
  skipWhitespace(cur);
  if (cur.atEnd()) return base::Error{kNthEof};
  char c = cur.peek();
  if (c != '+' && c != '-') {
    formula.b = 0;  // the character is left for the closing parenthesis
    return {};
  }
  ++cur.pos;
  skipWhitespace(cur);
  int64_t b = 0;
  if (auto r = readInteger(cur, b); !r) return r;
  // readInteger yields no negative number, so the negation cannot overflow.
  formula.b = c == '-' ? -b : b;
  return {};
}

}  // namespace

base::Result<void> readNthFormula(Cursor& cur, NthFormula& formula) {
  if (cur.atEnd()) return base::Error{kNthEof};
  char c = cur.peek();
  if (c == 'o' || c == 'O' || c == 'e' || c == 'E') {
    std::string name;
    // The whole name is read before comparing, so "oddly" is refused instead of being taken as
    // "odd".
    if (auto r = readName(cur, name); !r) return r;
    base::asciiLowerInPlace(name);
    if (name == "odd") {
      formula = {2, 1};
    } else if (name == "even") {
      formula = {2, 0};
    } else {
      return base::Error{base::formatMessage("expected 'odd' or 'even', but found '%s' instead", {name})};
    }
    return {};
  }
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++cur.pos;
    if (cur.atEnd()) return base::Error{kNthEof};
    c = cur.peek();
  }
  if (c == 'n' || c == 'N') {
    ++cur.pos;
    formula.a = negative ? -1 : 1;
    return readNthTail(cur, formula);
  }
  if (!base::isAsciiDigit(c)) return base::Error{kNthBadChar};
  int64_t value = 0;
  if (auto r = readInteger(cur, value); !r) return r;
  if (negative) value = -value;
  // The argument must be followed by something, at least the closing parenthesis, so text ending
  // after the digits is an error.
  if (cur.atEnd()) return base::Error{kNthEof};
  c = cur.peek();
  if (c == 'n' || c == 'N') {
    ++cur.pos;
    formula.a = value;
    return readNthTail(cur, formula);
  }
  // Digits alone are b.
  formula = {0, value};
  return {};
}

bool nthAccepts(const NthFormula& formula, int64_t position) {
  using Wide = __int128;
  // Handled apart because the remainder below would divide by zero.
  if (formula.a == 0) return position == formula.b;
  // The difference of two 64-bit numbers may need 65 bits, hence the wider type. For -n+3,
  // position 2 gives -1 / -1 = 1 and is accepted; position 4 gives 1 / -1 = -1 and is not.
  Wide diff = static_cast<Wide>(position) - static_cast<Wide>(formula.b);
  Wide a = formula.a;
  if (diff % a != 0) return false;
  return diff / a >= 0;
}

}  // namespace selector
