#pragma once
// The compiled form of a selector text: plain data, built once by
// compileQuery and only read afterwards. A QueryGroup owns its nested groups
// and compiled regular expressions; it is movable, not copyable.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/tag.hpp"

namespace re2 {
class RE2;
}

namespace selector {

// How two compounds of a chain are related.
enum class CombinatorKind : uint8_t {
  Descendant,         // white space
  Child,              // ">"
  NextSibling,        // "+"
  SubsequentSibling,  // "~"
};

// What a simple test looks at.
enum class TestKind : uint8_t {
  Tag,
  Id,
  Class,
  Attr,
  Not,
  Has,
  HasChild,
  TextContains,
  TextRegex,
  Nth,
  OnlyChild,
  Input,
  Empty,
  Root,
  Link,
  Enabled,
  Disabled,
  Checked,
  Lang,
  Never,
};

// The operator of an attribute test.
enum class AttrOp : uint8_t {
  Exists,     // [k]
  Equals,     // [k=v]
  NotEquals,  // [k!=v]
  Includes,   // [k~=v]
  DashMatch,  // [k|=v]
  Prefix,     // [k^=v]
  Suffix,     // [k$=v]
  Substring,  // [k*=v]
  Regex,      // [k#=re]
};

// The positions a*n+b for n = 0, 1, 2, ...
struct NthFormula {
  int64_t a = 0;
  int64_t b = 0;
};

struct QueryGroup;

// One simple test. Which fields are used depends on `kind`:
//   Tag: text (lower case), tag (its id, Unknown for a name outside the
//     tag table); Id, Class: text (case kept);
//   Attr: key (lower case), op, text (the value as written, after escapes),
//     folded (with ignoreCase: the value case-folded for Equals, NotEquals,
//     Includes and DashMatch, lower-cased for Prefix, Suffix and Substring),
//     regex (Regex only), ignoreCase;
//   Not, Has, HasChild: group;
//   TextContains: text (lower case), own; TextRegex: regex, own;
//   Nth: nth, last, ofType; OnlyChild: ofType;
//   Lang: text (lower case); Never: text (the pseudo-class name).
struct SimpleTest {
  TestKind kind = TestKind::Never;
  AttrOp op = AttrOp::Exists;
  bool ignoreCase = false;
  bool own = false;
  bool last = false;
  bool ofType = false;
  document::TagId tag = document::TagId::Unknown;
  NthFormula nth;
  std::string key;
  std::string text;
  std::string folded;
  std::unique_ptr<const re2::RE2> regex;
  std::unique_ptr<QueryGroup> group;

  SimpleTest();
  SimpleTest(SimpleTest&&) noexcept;
  SimpleTest& operator=(SimpleTest&&) noexcept;
  ~SimpleTest();
};

// A run of simple tests that must all accept the same node; an empty list
// (a lone "*") accepts any element.
struct CompoundTest {
  std::vector<SimpleTest> tests;
};

// What a chain's result is made of, chosen by a pseudo-element at the end
// of a top-level selector. The chain's subjects are matched alike in every
// case; this only says what is taken from each.
enum class ExtractKind : uint8_t {
  None,      // the subject itself, written as outer HTML
  Text,      // "::text": the subject's text-node children
  DeepText,  // " ::text" after a descendant combinator: every text node below the subject
  Attr,      // "::attr(NAME)": the values of the subject's attributes with key NAME
};

// Compounds joined by combinators, stored flat: compounds[0] combinators[0]
// compounds[1] ... The last compound is the subject. Always
// combinators.size() + 1 == compounds.size() and compounds is non-empty.
// `extract` says what the chain yields of each subject; `attrName` is the
// key for ExtractKind::Attr (as written for a string, lower-cased for an
// identifier; never empty).
struct QueryChain {
  std::vector<CompoundTest> compounds;
  std::vector<CombinatorKind> combinators;
  ExtractKind extract = ExtractKind::None;
  std::string attrName;
};

// The comma-separated alternatives, in text order; never empty once compiled.
struct QueryGroup {
  std::vector<QueryChain> chains;
};

}  // namespace selector
