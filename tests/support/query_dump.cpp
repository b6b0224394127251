/*
 * Writes a parsed selector as nested parentheses, so that a test can compare the whole structure
 * as one string. The walk goes from group to chain to compound to single test, and returns to the
 * group level for tests that hold a selector of their own. Every function appends to the same
 * string, which dumpQuery creates and returns.
 */
#include "support/query_dump.hpp"

#include <re2/re2.h>

#include "base/format_message.hpp"

namespace testing_support {

namespace {

using selector::AttrOp;
using selector::CombinatorKind;
using selector::TestKind;

const char* combinatorName(CombinatorKind k) {
  switch (k) {
    case CombinatorKind::Descendant: return "Descendant";
    case CombinatorKind::Child: return "Child";
    case CombinatorKind::NextSibling: return "NextSibling";
    case CombinatorKind::SubsequentSibling: return "SubsequentSibling";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each one it
  // lists.
  return "?";
}

const char* opName(AttrOp op) {
  switch (op) {
    case AttrOp::Exists: return "Exists";
    case AttrOp::Equals: return "Equals";
    case AttrOp::NotEquals: return "NotEquals";
    case AttrOp::Includes: return "Includes";
    case AttrOp::DashMatch: return "DashMatch";
    case AttrOp::Prefix: return "Prefix";
    case AttrOp::Suffix: return "Suffix";
    case AttrOp::Substring: return "Substring";
    case AttrOp::Regex: return "Regex";
  }
  return "?";
}

// Declared ahead because dumpTest and dumpGroup call each other through nested selectors.
void dumpGroup(const selector::QueryGroup& group, std::string& out);

void dumpTest(const selector::SimpleTest& t, std::string& out) {
  auto named = [&](const char* name, const std::string& text) {
    out += '(';
    out += name;
    out += ' ';
    base::appendQuoted(out, text);
    out += ')';
  };
  // Dereferences t.group, so the kinds that use it must have a group set.
  auto nested = [&](const char* name) {
    out += '(';
    out += name;
    out += ' ';
    dumpGroup(*t.group, out);
    out += ')';
  };
  switch (t.kind) {
    case TestKind::Tag: named("tag", t.text); return;
    case TestKind::Id: named("id", t.text); return;
    case TestKind::Class: named("class", t.text); return;
    case TestKind::Attr:
      out += "(attr ";
      base::appendQuoted(out, t.key);
      out += ' ';
      out += opName(t.op);
      // Exists compares with nothing, so no operand is written for it.
      if (t.op != AttrOp::Exists) {
        out += ' ';
        // For a regular expression the operand is the pattern of the compiled object, which must
        // therefore be set; the other operators use the plain text.
        base::appendQuoted(out, t.op == AttrOp::Regex ? t.regex->pattern() : t.text);
      }
      if (t.ignoreCase) out += " i";
      out += ')';
      return;
    case TestKind::Not: nested("not"); return;
    case TestKind::Has: nested("has"); return;
    case TestKind::HasChild: nested("haschild"); return;
    case TestKind::TextContains: named(t.own ? "containsown" : "contains", t.text); return;
    case TestKind::TextRegex: named(t.own ? "matchesown" : "matches", t.regex->pattern()); return;
    case TestKind::Nth:
      // `last` and `ofType` together choose one of four names. With both false, a = 2 and b = 1,
      // the result is "(nth-child 2 1)".
      out += t.last ? (t.ofType ? "(nth-last-of-type " : "(nth-last-child ")
                    : (t.ofType ? "(nth-of-type " : "(nth-child ");
      out += std::to_string(t.nth.a) + " " + std::to_string(t.nth.b) + ")";
      return;
    case TestKind::OnlyChild: out += t.ofType ? "(only-of-type)" : "(only-child)"; return;
    case TestKind::Input: out += "(input)"; return;
    case TestKind::Empty: out += "(empty)"; return;
    case TestKind::Root: out += "(root)"; return;
    case TestKind::Link: out += "(link)"; return;
    case TestKind::Enabled: out += "(enabled)"; return;
    case TestKind::Disabled: out += "(disabled)"; return;
    case TestKind::Checked: out += "(checked)"; return;
    case TestKind::Lang: named("lang", t.text); return;
    case TestKind::Never: named("never", t.text); return;
  }
}

// Writes the compounds in order with the combinators between them, then the extraction if there is
// one. A root test, a Child combinator and an empty test give "(chain (compound (root)) Child
// (compound (empty)))".
void dumpChain(const selector::QueryChain& chain, std::string& out) {
  out += "(chain";
  for (size_t i = 0; i < chain.compounds.size(); ++i) {
    if (i > 0) {
      out += ' ';
      // Entry i - 1 joins compounds i - 1 and i, so a chain needs one combinator fewer than it has
      // compounds.
      out += combinatorName(chain.combinators[i - 1]);
    }
    out += " (compound";
    for (const selector::SimpleTest& t : chain.compounds[i].tests) {
      out += ' ';
      dumpTest(t, out);
    }
    out += ')';
  }
  // The extraction belongs to the whole chain and so stands after the last compound; None leaves
  // no trace in the output.
  switch (chain.extract) {
    case selector::ExtractKind::None: break;
    case selector::ExtractKind::Text: out += " (extract text)"; break;
    case selector::ExtractKind::DeepText: out += " (extract deep-text)"; break;
    case selector::ExtractKind::Attr:
      out += " (extract attr ";
      base::appendQuoted(out, chain.attrName);
      out += ')';
      break;
  }
  out += ')';
}

void dumpGroup(const selector::QueryGroup& group, std::string& out) {
  // A single chain is written without the group wrapper, which keeps the common case short;
  // expected strings have "(group" only for several chains or for none, which gives "(group)".
  if (group.chains.size() == 1) {
    dumpChain(group.chains[0], out);
    return;
  }
  out += "(group";
  for (const selector::QueryChain& c : group.chains) {
    out += ' ';
    dumpChain(c, out);
  }
  out += ')';
}

}  // namespace

std::string dumpQuery(const selector::QueryGroup& group) {
  std::string out;
  dumpGroup(group, out);
  return out;
}

}  // namespace testing_support
