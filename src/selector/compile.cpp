#include "selector/compile.hpp"

#include <re2/re2.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/format_message.hpp"
#include "selector/lexical.hpp"
#include "selector/nth.hpp"
#include "selector/text_fold.hpp"

namespace selector {

namespace {

using VoidResult = base::Result<void>;

VoidResult fail(std::string message) { return base::Error{std::move(message)}; }

constexpr std::array<std::string_view, 11> kPseudoElements = {
    "after",         "backdrop", "before",      "cue",       "first-letter",   "first-line",
    "grammar-error", "marker",   "placeholder", "selection", "spelling-error",
};

bool isPseudoElement(std::string_view name) {
  for (std::string_view p : kPseudoElements) {
    if (p == name) return true;
  }
  return false;
}

// What a pseudo-class name stands for.
enum class PseudoArg { None, SelectorList, Text, Identifier, Regex, Nth };

struct PseudoClass {
  std::string_view name;
  TestKind kind;
  PseudoArg arg;
  bool own = false;     // TextContains, TextRegex
  bool last = false;    // Nth
  bool ofType = false;  // Nth, OnlyChild
};

constexpr PseudoClass kPseudoClasses[] = {
    {"not", TestKind::Not, PseudoArg::SelectorList},
    {"has", TestKind::Has, PseudoArg::SelectorList},
    {"haschild", TestKind::HasChild, PseudoArg::SelectorList},
    {"contains", TestKind::TextContains, PseudoArg::Text},
    {"containsown", TestKind::TextContains, PseudoArg::Text, true},
    {"matches", TestKind::TextRegex, PseudoArg::Regex},
    {"matchesown", TestKind::TextRegex, PseudoArg::Regex, true},
    {"nth-child", TestKind::Nth, PseudoArg::Nth},
    {"nth-last-child", TestKind::Nth, PseudoArg::Nth, false, true},
    {"nth-of-type", TestKind::Nth, PseudoArg::Nth, false, false, true},
    {"nth-last-of-type", TestKind::Nth, PseudoArg::Nth, false, true, true},
    {"first-child", TestKind::Nth, PseudoArg::None},
    {"last-child", TestKind::Nth, PseudoArg::None, false, true},
    {"first-of-type", TestKind::Nth, PseudoArg::None, false, false, true},
    {"last-of-type", TestKind::Nth, PseudoArg::None, false, true, true},
    {"only-child", TestKind::OnlyChild, PseudoArg::None},
    {"only-of-type", TestKind::OnlyChild, PseudoArg::None, false, false, true},
    {"input", TestKind::Input, PseudoArg::None},
    {"empty", TestKind::Empty, PseudoArg::None},
    {"root", TestKind::Root, PseudoArg::None},
    {"link", TestKind::Link, PseudoArg::None},
    {"enabled", TestKind::Enabled, PseudoArg::None},
    {"disabled", TestKind::Disabled, PseudoArg::None},
    {"checked", TestKind::Checked, PseudoArg::None},
    {"lang", TestKind::Lang, PseudoArg::Identifier},
    {"hover", TestKind::Never, PseudoArg::None},
    {"active", TestKind::Never, PseudoArg::None},
    {"focus", TestKind::Never, PseudoArg::None},
    {"target", TestKind::Never, PseudoArg::None},
    {"visited", TestKind::Never, PseudoArg::None},
};

// A pseudo-element ends its selector: after it only white space, then the
// end of the text or the next alternative, may follow.
constexpr std::string_view kPseudoElementLast = "pseudo-elements must come last";

const PseudoClass* findPseudoClass(std::string_view name) {
  for (const PseudoClass& p : kPseudoClasses) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

struct AttrOpName {
  std::string_view text;
  AttrOp op;
};

constexpr AttrOpName kAttrOps[] = {
    {"=", AttrOp::Equals},  {"!=", AttrOp::NotEquals}, {"~=", AttrOp::Includes},  {"|=", AttrOp::DashMatch},
    {"^=", AttrOp::Prefix}, {"$=", AttrOp::Suffix},    {"*=", AttrOp::Substring}, {"#=", AttrOp::Regex},
};

// Compiles a regular expression in RE2's default (Perl-like) syntax; a bad
// pattern fails with RE2's own message.
VoidResult compileRegex(std::string_view pattern, std::unique_ptr<const re2::RE2>& out) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) return fail(re->error());
  out = std::move(re);
  return {};
}

// Recursive descent over the selector grammar. Recursion only follows the
// nesting of selector-list arguments, which is bounded by kMaxNesting;
// chains and compounds are read in loops.
class QueryParser {
 public:
  explicit QueryParser(std::string_view text) : cur_{text, 0} {}

  // whole text := selector-list, with nothing left over
  QueryResult parse() {
    QueryGroup group;
    if (auto r = parseGroup(group); !r) return r.error();
    if (!cur_.atEnd()) {
      return base::Error{base::formatMessage("parsing %q: %d bytes left over", {cur_.text, cur_.left()})};
    }
    return group;
  }

 private:
  // selector-list := chain ("," chain)*
  VoidResult parseGroup(QueryGroup& group) {
    while (true) {
      if (auto r = parseChain(group.chains.emplace_back()); !r) return r;
      if (cur_.atEnd() || cur_.peek() != ',') return {};
      ++cur_.pos;
    }
  }

  // chain := compound (combinator compound)* extraction?
  // combinator := S* (">" | "+" | "~") S* | S+
  // extraction := ("::text" | "::attr(" S* name S* ")") S*, ending the chain
  VoidResult parseChain(QueryChain& chain) {
    skipWhitespace(cur_);
    if (auto r = parseCompound(chain.compounds.emplace_back()); !r) return r;
    while (extract_ == ExtractKind::None) {
      bool skipped = skipWhitespace(cur_);
      if (cur_.atEnd()) return {};
      CombinatorKind comb;
      char c = cur_.peek();
      if (c == '>' || c == '+' || c == '~') {
        comb = c == '>'   ? CombinatorKind::Child
               : c == '+' ? CombinatorKind::NextSibling
                          : CombinatorKind::SubsequentSibling;
        ++cur_.pos;
        skipWhitespace(cur_);
      } else if (c == ',' || c == ')') {
        return {};  // left for the enclosing list or argument
      } else if (skipped) {
        comb = CombinatorKind::Descendant;
      } else {
        return {};
      }
      chain.combinators.push_back(comb);
      if (auto r = parseCompound(chain.compounds.emplace_back()); !r) return r;
    }
    return finishExtraction(chain);
  }

  // Gives `chain` the pseudo-element its last compound ended with.
  VoidResult finishExtraction(QueryChain& chain) {
    skipWhitespace(cur_);
    if (!cur_.atEnd() && cur_.peek() != ',') return fail(std::string(kPseudoElementLast));
    chain.extract = std::exchange(extract_, ExtractKind::None);
    chain.attrName = std::move(attrName_);
    // In "div ::text" (or "div *::text") the descendant combinator picks the
    // elements whose text children are taken, so with the div's own they
    // are every text node below the div.
    if (chain.extract == ExtractKind::Text && !chain.combinators.empty() &&
        chain.combinators.back() == CombinatorKind::Descendant && chain.compounds.back().tests.empty()) {
      chain.compounds.pop_back();
      chain.combinators.pop_back();
      chain.extract = ExtractKind::DeepText;
    }
    return {};
  }

  // compound := ("*" ("|*")? | type)? (id | class | attrib | pseudo)*
  VoidResult parseCompound(CompoundTest& compound) {
    if (cur_.atEnd()) return fail("expected selector, found EOF instead");
    char c = cur_.peek();
    if (c == '*') {
      ++cur_.pos;
      if (cur_.text.substr(cur_.pos, 2) == "|*") cur_.pos += 2;
    } else if (c != '#' && c != '.' && c != '[' && c != ':') {
      SimpleTest& t = compound.tests.emplace_back();
      t.kind = TestKind::Tag;
      if (auto r = readIdentifier(cur_, t.text); !r) return r;
      base::asciiLowerInPlace(t.text);
      t.tag = document::tagIdOf(t.text);
    }
    while (!cur_.atEnd()) {
      c = cur_.peek();
      if (c == '#') {
        ++cur_.pos;
        SimpleTest& t = compound.tests.emplace_back();
        t.kind = TestKind::Id;
        if (auto r = readName(cur_, t.text); !r) return r;
      } else if (c == '.') {
        ++cur_.pos;
        SimpleTest& t = compound.tests.emplace_back();
        t.kind = TestKind::Class;
        if (auto r = readIdentifier(cur_, t.text); !r) return r;
      } else if (c == '[') {
        if (auto r = parseAttribute(compound.tests.emplace_back()); !r) return r;
      } else if (c == ':') {
        if (auto r = parsePseudo(compound.tests.emplace_back()); !r) return r;
        if (extract_ != ExtractKind::None) {
          compound.tests.pop_back();  // a pseudo-element is no test; it ends the compound
          break;
        }
      } else {
        break;
      }
    }
    return {};
  }

  // attrib := "[" S* ident S* ( "]" | op S* value S* ("i"|"I")? S* "]" )
  VoidResult parseAttribute(SimpleTest& t) {
    constexpr const char* kEof = "unexpected EOF in attribute selector";
    t.kind = TestKind::Attr;
    ++cur_.pos;  // "["
    skipWhitespace(cur_);
    if (auto r = readIdentifier(cur_, t.key); !r) return r;
    base::asciiLowerInPlace(t.key);
    skipWhitespace(cur_);
    if (cur_.atEnd()) return fail(kEof);
    if (cur_.peek() == ']') {
      ++cur_.pos;
      t.op = AttrOp::Exists;
      return {};
    }
    if (cur_.left() < 3) return fail(kEof);
    std::string_view op;
    if (cur_.peek() == '=') {
      op = cur_.text.substr(cur_.pos, 1);
    } else {
      op = cur_.text.substr(cur_.pos, 2);
      if (op[1] != '=') {
        return fail(base::formatMessage("expected equality operator, found \"%s\" instead", {op}));
      }
    }
    cur_.pos += op.size();
    skipWhitespace(cur_);
    if (cur_.atEnd()) return fail(kEof);
    if (op == "#=") {
      std::string_view pattern;
      if (auto r = readRegexText(cur_, pattern); !r) return r;
      t.text.assign(pattern);
      if (auto r = compileRegex(pattern, t.regex); !r) return r;
    } else if (cur_.peek() == '"' || cur_.peek() == '\'') {
      if (auto r = readString(cur_, t.text); !r) return r;
    } else {
      if (auto r = readIdentifier(cur_, t.text); !r) return r;
    }
    skipWhitespace(cur_);
    if (cur_.atEnd()) return fail(kEof);
    if (cur_.peek() == 'i' || cur_.peek() == 'I') {
      ++cur_.pos;
      t.ignoreCase = true;
    }
    skipWhitespace(cur_);
    if (cur_.atEnd()) return fail(kEof);
    if (cur_.peek() != ']') {
      return fail(base::formatMessage("expected ']', found '%c' instead", {cur_.peek()}));
    }
    ++cur_.pos;
    const AttrOpName* found = nullptr;
    for (const AttrOpName& o : kAttrOps) {
      if (o.text == op) found = &o;
    }
    if (found == nullptr) return fail(base::formatMessage("attribute operator %q is not supported", {op}));
    t.op = found->op;
    if (t.ignoreCase) {
      switch (t.op) {
        case AttrOp::Equals:
        case AttrOp::NotEquals:
        case AttrOp::Includes:
        case AttrOp::DashMatch: t.folded = toFolded(t.text); break;
        case AttrOp::Prefix:
        case AttrOp::Suffix:
        case AttrOp::Substring: t.folded = toLower(t.text); break;
        case AttrOp::Exists:
        case AttrOp::Regex: break;
      }
    }
    return {};
  }

  // pseudo := ":" ":"? ident ( "(" S* argument S* ")" )?
  VoidResult parsePseudo(SimpleTest& t) {
    ++cur_.pos;  // ":"
    if (cur_.atEnd()) return fail("got empty pseudoclass (or pseudoelement)");
    bool elementForm = false;
    if (cur_.peek() == ':') {
      elementForm = true;
      ++cur_.pos;
    }
    std::string name;
    if (auto r = readIdentifier(cur_, name); !r) return r;
    base::asciiLowerInPlace(name);
    if (elementForm && (name == "text" || name == "attr")) return parseExtraction(name);
    const bool pseudoElement = isPseudoElement(name);
    if (elementForm && !pseudoElement) {
      return fail(base::formatMessage("unknown pseudoelement :%s", {name}));
    }
    if (pseudoElement) {
      return fail(base::formatMessage("pseudo-element %s found, but pseudo-elements support is disabled", {name}));
    }
    const PseudoClass* pc = findPseudoClass(name);
    if (pc == nullptr) return fail(base::formatMessage("unknown pseudoclass or pseudoelement :%s", {name}));
    t.kind = pc->kind;
    t.own = pc->own;
    t.last = pc->last;
    t.ofType = pc->ofType;
    switch (pc->arg) {
      case PseudoArg::None:
        if (pc->kind == TestKind::Nth) t.nth = {0, 1};
        if (pc->kind == TestKind::Never) t.text = name;
        return {};
      case PseudoArg::SelectorList: return parseArgument([&] { return parseNestedGroup(t, name); });
      case PseudoArg::Text:
      case PseudoArg::Identifier: return parseTextArgument(t, pc->arg == PseudoArg::Text);
      case PseudoArg::Regex:
        return parseArgument([&]() -> VoidResult {
          std::string_view pattern;
          if (auto r = readRegexText(cur_, pattern); !r) return r;
          return compileRegex(pattern, t.regex);
        });
      case PseudoArg::Nth: return parseArgument([&] { return readNthFormula(cur_, t.nth); });
    }
    return {};
  }

  // "(" S* argument S* ")"
  template <typename ReadArgument>
  VoidResult parseArgument(ReadArgument readArgument) {
    if (cur_.atEnd() || cur_.peek() != '(') return fail("expected '(' but didn't find it");
    ++cur_.pos;
    skipWhitespace(cur_);
    if (auto r = readArgument(); !r) return r;
    return closeArgument();
  }

  VoidResult closeArgument() {
    skipWhitespace(cur_);
    if (cur_.atEnd() || cur_.peek() != ')') return fail("expected ')' but didn't find it");
    ++cur_.pos;
    return {};
  }

  // The selector list of ":`pseudoClass`(...)".
  VoidResult parseNestedGroup(SimpleTest& t, std::string_view pseudoClass) {
    if (depth_ >= kMaxNesting) return fail(std::string(kNestingMessage));
    ++depth_;
    const std::string_view outer = std::exchange(enclosing_, pseudoClass);
    t.group = std::make_unique<QueryGroup>();
    VoidResult r = parseGroup(*t.group);
    enclosing_ = outer;
    --depth_;
    return r;
  }

  // "::text" or "::attr(NAME)", the name already read: noted for the chain,
  // which it ends. Only a top-level selector can take one.
  VoidResult parseExtraction(std::string_view name) {
    if (depth_ > 0) return fail(base::formatMessage("pseudo-elements are not allowed inside :%s()", {enclosing_}));
    if (name == "text") {
      extract_ = ExtractKind::Text;
      return {};
    }
    // The key as "[NAME]" has it (lower-cased) for an identifier; a string
    // keeps its case, which reaches keys such as SVG's "viewBox".
    std::string key;
    bool quoted = false;
    if (auto r = readWordArgument(true, key, quoted); !r) return r;
    if (!quoted) base::asciiLowerInPlace(key);
    if (key.empty()) return fail("empty attribute name in ::attr()");
    extract_ = ExtractKind::Attr;
    attrName_ = std::move(key);
    return {};
  }

  // The argument of "contains", "containsown" (string or identifier) and
  // "lang" (identifier), lower-cased by the Unicode mapping.
  VoidResult parseTextArgument(SimpleTest& t, bool allowString) {
    std::string value;
    bool quoted = false;
    if (auto r = readWordArgument(allowString, value, quoted); !r) return r;
    t.text = toLower(value);
    return {};
  }

  // "(" S* (string | identifier) S* ")", a string only when `allowString`;
  // `quoted` tells whether it was one.
  VoidResult readWordArgument(bool allowString, std::string& value, bool& quoted) {
    if (cur_.atEnd() || cur_.peek() != '(') return fail("expected '(' but didn't find it");
    ++cur_.pos;
    skipWhitespace(cur_);
    if (cur_.atEnd()) return fail("unmatched '('");
    quoted = allowString && (cur_.peek() == '"' || cur_.peek() == '\'');
    if (quoted) {
      if (auto r = readString(cur_, value); !r) return r;
    } else {
      if (auto r = readIdentifier(cur_, value); !r) return r;
    }
    skipWhitespace(cur_);
    if (cur_.atEnd()) return fail("unexpected EOF in pseudo selector");
    return closeArgument();
  }

  Cursor cur_;
  int depth_ = 0;
  // The pseudo-class whose selector list is being read ("not", "has",
  // "haschild"); empty at the top level.
  std::string_view enclosing_;
  // A pseudo-element met by the compound just read, for its chain.
  ExtractKind extract_ = ExtractKind::None;
  std::string attrName_;
};

}  // namespace

QueryResult compileQuery(std::string_view text) { return QueryParser(text).parse(); }

}  // namespace selector
