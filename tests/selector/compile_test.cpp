/*
 * Compares compileQuery with fixed expectations from both sides. Selector texts that must compile
 * are turned back into a parenthesised dump by dumpQuery and matched against the expected dump,
 * and texts that must fail are matched against the expected error message. Two tables drive most
 * of this, one row per rule of the grammar. The later tests build their input at run time to reach
 * sizes, nesting depths and numbers that a table of literals could not hold conveniently. Rows are
 * independent of each other, since each one compiles its own text and keeps nothing for the next.
 */
#include "selector/compile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/query_dump.hpp"

namespace selector {
namespace {

using testing_support::dumpQuery;

// One accepted selector and the dump it must give. Both members are views of string literals,
// which live for the whole program, so the table owns no memory. A row with text built at run time
// would need an owning string instead, as in the HostileTexts cases.
struct DumpCase {
  // The selector after C++ has read the literal, so a doubled backslash is one backslash to the
  // compiler under test. Take ".\\31 23": the escape reads the hex digits 31, which is the
  // character 1, and the one space after them ends the escape and is swallowed, leaving the class
  // "123". A CR LF pair counts as one such space. At most six digits belong to an escape, so
  // \1234567 is the out-of-range value 123456, shown as the replacement character, followed by a
  // plain 7.
  std::string_view text;
  // The whole dump, compared exactly. Compounds stand in order with the combinator name between
  // them, a (group ...) wraps the chains only when there are several, and an (extract ...) part
  // comes last in its chain. The expected dumps with quotes are raw literals, so the \x00 in one
  // of them is four visible characters and not a NUL byte.
  std::string_view dump;
};

// The rows also pin how different spellings end up in one form. The nth family is stored as the
// pair a b of an+b: 3 gives 0 3, N gives 1 0, Odd gives 2 1, and :first-child becomes nth-child 0
// 1. A universal compound has no tests and dumps as (compound). For text extraction, "div ::text"
// and "div *|*::text" fold the last step into deep-text on div, while "div > ::text" keeps its
// Child step and takes plain text. Regular expressions keep everything up to the closing bracket,
// so in [a#=x i] the i is part of the pattern.
const DumpCase kDumpCases[] = {
    // Type selectors, ids, classes; case rules.
    {"a", R"d((chain (compound (tag "a"))))d"},
    {"DIV", R"d((chain (compound (tag "div"))))d"},
    {".Foo", R"d((chain (compound (class "Foo"))))d"},
    {"#Foo", R"d((chain (compound (id "Foo"))))d"},
    {"#1x", R"d((chain (compound (id "1x"))))d"},
    {"é.ü", R"d((chain (compound (tag "é") (class "ü"))))d"},
    {"-x._y", R"d((chain (compound (tag "-x") (class "_y"))))d"},
    {"p.a.b#c.d", R"d((chain (compound (tag "p") (class "a") (class "b") (id "c") (class "d"))))d"},
    // Escapes.
    {".\\31 23", R"d((chain (compound (class "123"))))d"},
    {"\\41", R"d((chain (compound (tag "a"))))d"},
    {".a\\.b", R"d((chain (compound (class "a.b"))))d"},
    {".\\31\r\nx", R"d((chain (compound (class "1x"))))d"},
    {".x\\0", R"d((chain (compound (class "x\x00"))))d"},
    {".x\\d800", R"d((chain (compound (class "x�"))))d"},
    {".x\\110000", R"d((chain (compound (class "x�"))))d"},
    {".x\\1234567", R"d((chain (compound (class "x�7"))))d"},
    {".x\\12345 6", R"d((chain (compound (class "x𒍅6"))))d"},
    // Universal selector.
    {"*", "(chain (compound))"},
    {"*|*", "(chain (compound))"},
    {"*|* p", R"d((chain (compound) Descendant (compound (tag "p"))))d"},
    {"*.a", R"d((chain (compound (class "a"))))d"},
    // Combinators and white space.
    {"a b > c", R"d((chain (compound (tag "a")) Descendant (compound (tag "b")) Child (compound (tag "c"))))d"},
    {"div>p", R"d((chain (compound (tag "div")) Child (compound (tag "p"))))d"},
    {"div >p", R"d((chain (compound (tag "div")) Child (compound (tag "p"))))d"},
    {"div > p", R"d((chain (compound (tag "div")) Child (compound (tag "p"))))d"},
    {"a+b~c",
     R"d((chain (compound (tag "a")) NextSibling (compound (tag "b")) SubsequentSibling (compound (tag "c"))))d"},
    {"a \t\n\f\rb", R"d((chain (compound (tag "a")) Descendant (compound (tag "b"))))d"},
    {"  a  ", R"d((chain (compound (tag "a"))))d"},
    {"p/**/span", R"d((chain (compound (tag "p")) Descendant (compound (tag "span"))))d"},
    {"p/**/,div", R"d((group (chain (compound (tag "p"))) (chain (compound (tag "div")))))d"},
    {"p , div", R"d((group (chain (compound (tag "p"))) (chain (compound (tag "div")))))d"},
    // Attributes.
    {"[DATA-X]", R"d((chain (compound (attr "data-x" Exists))))d"},
    {"[ a ]", R"d((chain (compound (attr "a" Exists))))d"},
    {"[a=b]", R"d((chain (compound (attr "a" Equals "b"))))d"},
    {"[a = 'B c' ]", R"d((chain (compound (attr "a" Equals "B c"))))d"},
    {"[a!=b][a~=b][a|=b]",
     R"d((chain (compound (attr "a" NotEquals "b") (attr "a" Includes "b") (attr "a" DashMatch "b"))))d"},
    {"[a^=b][a$=b][a*=b]",
     R"d((chain (compound (attr "a" Prefix "b") (attr "a" Suffix "b") (attr "a" Substring "b"))))d"},
    {"[a=b i]", R"d((chain (compound (attr "a" Equals "b" i))))d"},
    {"[a='b' I]", R"d((chain (compound (attr "a" Equals "b" i))))d"},
    {"[a='b'i]", R"d((chain (compound (attr "a" Equals "b" i))))d"},
    {"[a=bi]", R"d((chain (compound (attr "a" Equals "bi"))))d"},
    {"[x='1']", R"d((chain (compound (attr "x" Equals "1"))))d"},
    {"[a=\"it's\"]", R"d((chain (compound (attr "a" Equals "it's"))))d"},
    {"[a='x\\\ny']", R"d((chain (compound (attr "a" Equals "xy"))))d"},
    {"[a='x\\\r\ny']", R"d((chain (compound (attr "a" Equals "xy"))))d"},
    {"[a='\\41\\'']", R"d((chain (compound (attr "a" Equals "A'"))))d"},
    {"[a#=(x|y)]", R"d((chain (compound (attr "a" Regex "(x|y)"))))d"},
    {"[a#=x i]", R"d((chain (compound (attr "a" Regex "x i"))))d"},
    {"[a#=[a-z]+]", R"d((chain (compound (attr "a" Regex "[a-z]+"))))d"},
    // Pseudo-classes.
    {":NOT(P)", R"d((chain (compound (not (chain (compound (tag "p")))))))d"},
    {":not(p, .a > b)",
     R"d((chain (compound (not (group (chain (compound (tag "p"))) (chain (compound (class "a")) Child (compound (tag "b"))))))))d"},
    {"div:has( p )", R"d((chain (compound (tag "div") (has (chain (compound (tag "p")))))))d"},
    {":haschild(a b)",
     R"d((chain (compound (haschild (chain (compound (tag "a")) Descendant (compound (tag "b")))))))d"},
    {":not(:not(a))", R"d((chain (compound (not (chain (compound (not (chain (compound (tag "a"))))))))))d"},
    {":contains(Ärger)", R"d((chain (compound (contains "ärger"))))d"},
    {":contains( 'A B' )", R"d((chain (compound (contains "a b"))))d"},
    {":containsOwn(\"X\")", R"d((chain (compound (containsown "x"))))d"},
    {":lang(EN)", R"d((chain (compound (lang "en"))))d"},
    {":lang(en-GB)", R"d((chain (compound (lang "en-gb"))))d"},
    {":matches(^a.b$)", R"d((chain (compound (matches "^a.b$"))))d"},
    {":matchesown( (a)[b] )", R"d((chain (compound (matchesown "(a)[b] "))))d"},
    {":nth-child(2n+1)", R"d((chain (compound (nth-child 2 1))))d"},
    {":nth-child(2n + 1)", R"d((chain (compound (nth-child 2 1))))d"},
    {":NTH-CHILD( -n+3 )", R"d((chain (compound (nth-child -1 3))))d"},
    {":nth-child(3)", R"d((chain (compound (nth-child 0 3))))d"},
    {":nth-child(+5)", R"d((chain (compound (nth-child 0 5))))d"},
    {":nth-child(-2n-1)", R"d((chain (compound (nth-child -2 -1))))d"},
    {":nth-child(N)", R"d((chain (compound (nth-child 1 0))))d"},
    {":nth-child(-N)", R"d((chain (compound (nth-child -1 0))))d"},
    {":nth-child(Odd)", R"d((chain (compound (nth-child 2 1))))d"},
    {":nth-child(EVEN)", R"d((chain (compound (nth-child 2 0))))d"},
    {":nth-child(n-/**/ 2)", R"d((chain (compound (nth-child 1 -2))))d"},
    {":nth-child(9223372036854775807n-9223372036854775807)",
     R"d((chain (compound (nth-child 9223372036854775807 -9223372036854775807))))d"},
    {":nth-last-child(2):nth-of-type(3):nth-last-of-type(4)",
     R"d((chain (compound (nth-last-child 0 2) (nth-of-type 0 3) (nth-last-of-type 0 4))))d"},
    {":first-child:last-child:first-of-type:last-of-type",
     R"d((chain (compound (nth-child 0 1) (nth-last-child 0 1) (nth-of-type 0 1) (nth-last-of-type 0 1))))d"},
    {":only-child:only-of-type", "(chain (compound (only-child) (only-of-type)))"},
    {":input:empty:root:link:enabled:disabled:checked",
     "(chain (compound (input) (empty) (root) (link) (enabled) (disabled) (checked)))"},
    {":hover:active:focus:target:visited",
     R"d((chain (compound (never "hover") (never "active") (never "focus") (never "target") (never "visited"))))d"},
    // Pseudo-elements that extract text and attribute values.
    {"p::text", R"d((chain (compound (tag "p")) (extract text)))d"},
    {"::TEXT", "(chain (compound) (extract text))"},
    {"*::text /* c */ ", "(chain (compound) (extract text))"},
    {"div ::text", R"d((chain (compound (tag "div")) (extract deep-text)))d"},
    {"div *|*::text", R"d((chain (compound (tag "div")) (extract deep-text)))d"},
    {"a > b ::text", R"d((chain (compound (tag "a")) Child (compound (tag "b")) (extract deep-text)))d"},
    {"div > ::text", R"d((chain (compound (tag "div")) Child (compound) (extract text)))d"},
    {"div ~ *::text", R"d((chain (compound (tag "div")) SubsequentSibling (compound) (extract text)))d"},
    {"div .a::text", R"d((chain (compound (tag "div")) Descendant (compound (class "a")) (extract text)))d"},
    {"a::attr(href)", R"d((chain (compound (tag "a")) (extract attr "href")))d"},
    {"a::ATTR( HREF )", R"d((chain (compound (tag "a")) (extract attr "href")))d"},
    {"svg::attr('viewBox')", R"d((chain (compound (tag "svg")) (extract attr "viewBox")))d"},
    {"a::attr(data\\:x)", R"d((chain (compound (tag "a")) (extract attr "data:x")))d"},
    {"h1, h2::text , a ::attr(href)",
     R"d((group (chain (compound (tag "h1"))) (chain (compound (tag "h2")) (extract text)) (chain (compound (tag "a")) Descendant (compound) (extract attr "href"))))d"},
};

// Runs the rows in table order. A row that fails to compile ends the test, while a wrong dump is
// only recorded and the loop goes on to the next row.
TEST(CompileQueryTest, Dumps) {
  for (const DumpCase& c : kDumpCases) {
    QueryResult r = compileQuery(c.text);
    // This has to be an ASSERT because the next line reads the value, which exists only on
    // success. The streamed part is evaluated only when the assertion fails, so error() is not
    // touched for a row that compiled.
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message;
    EXPECT_EQ(dumpQuery(r.value()), c.dump) << c.text;
  }
}

// One rejected selector and its message. The wording is part of what is tested, so rewording a
// message in the compiler means changing the rows that quote it.
struct ErrorCase {
  std::string_view text;
  // Compared in full, not as a prefix. Where the message quotes the selector, control characters
  // appear escaped, but the count of bytes left over refers to the raw text: for "a", tab, "b)",
  // newline, the parser stops at the parenthesis and reports 2 bytes.
  std::string_view message;
};

// Parsing stops at the first failure, and its message is the one reported, so a row with two
// mistakes also fixes the order of the checks: "[a=b x] :foo" complains about x and not about
// :foo. The "left over" rows are texts whose beginning is a valid selector: svg|rect stops after
// svg with the 5 bytes of |rect remaining. When functions are nested, the message names the
// innermost one around the pseudo-element, so c::text within :haschild within :not is blamed on
// :haschild(). Integers are reported without their sign, since the digits are range-checked on
// their own.
const ErrorCase kErrorCases[] = {
    {"", "expected selector, found EOF instead"},
    {"   ", "expected selector, found EOF instead"},
    {"a,", "expected selector, found EOF instead"},
    {"div >", "expected selector, found EOF instead"},
    {"/**/", "expected selector, found EOF instead"},
    {"a,,b", "expected identifier, found , instead"},
    {"> p", "expected identifier, found > instead"},
    {"1x", "expected identifier, found 1 instead"},
    {".1x", "expected identifier, found 1 instead"},
    {"--x", "expected identifier, found - instead"},
    {".-", "expected identifier, found EOF instead"},
    {".", "expected identifier, found EOF instead"},
    {"p /* x", "expected identifier, found / instead"},
    {"#", "expected name, found EOF instead"},
    {"#!", "expected name, found EOF instead"},
    {"a\\", "invalid escape sequence"},
    {"a\\\nb", "escaped line ending outside string"},
    {".a\\\fb", "escaped line ending outside string"},
    {"[a= '", "expected string, found EOF instead"},
    {"[a='", "unexpected EOF in attribute selector"},
    {":matchesown( (a)[)] )", "missing ]: [)"},
    {"[a='b\nc']", "unexpected end of line in string"},
    {"[a='b\rc']", "unexpected end of line in string"},
    {"[a='bc", "EOF in string"},
    {"[a='bc\\", "invalid escape sequence"},
    {"[a#=", "unexpected EOF in attribute selector"},
    {"[a#=]", "expected regular expression, found EOF instead"},
    {"[a#= xy", "EOF in regular expression"},
    {"[a#= x", "expected regular expression, found EOF instead"},
    {":matches(a", "expected regular expression, found EOF instead"},
    {":matches(a(b)", "EOF in regular expression"},
    {":matches(ab", "EOF in regular expression"},
    {":nth-child(n+)", "expected integer, but didn't find it"},
    {":nth-child(n+", "expected integer, but didn't find it"},
    {":nth-child(99999999999999999999)", "integer 99999999999999999999 out of range"},
    {":nth-child(-9223372036854775808)", "integer 9223372036854775808 out of range"},
    {"[", "expected identifier, found EOF instead"},
    {"[a", "unexpected EOF in attribute selector"},
    {"[a ", "unexpected EOF in attribute selector"},
    {"[a=]", "unexpected EOF in attribute selector"},
    {"[a=b", "unexpected EOF in attribute selector"},
    {"[a=b ", "unexpected EOF in attribute selector"},
    {"[a=b i", "unexpected EOF in attribute selector"},
    {"[a= ", "unexpected EOF in attribute selector"},
    {"[a?b]", "expected equality operator, found \"?b\" instead"},
    {"[a=b x]", "expected ']', found 'x' instead"},
    {"[a='b'c]", "expected ']', found 'c' instead"},
    {"[a?=b]", "attribute operator \"?=\" is not supported"},
    {"[a==b]", "expected identifier, found = instead"},
    {"[x=1]", "expected identifier, found 1 instead"},
    {"p:", "got empty pseudoclass (or pseudoelement)"},
    {"p::hover", "unknown pseudoelement :hover"},
    {"p::", "expected identifier, found EOF instead"},
    {"p::before", "pseudo-element before found, but pseudo-elements support is disabled"},
    {"p:after", "pseudo-element after found, but pseudo-elements support is disabled"},
    {"::selection", "pseudo-element selection found, but pseudo-elements support is disabled"},
    {":foo", "unknown pseudoclass or pseudoelement :foo"},
    {":Foo(x)", "unknown pseudoclass or pseudoelement :foo"},
    {":not", "expected '(' but didn't find it"},
    {":not (p)", "expected '(' but didn't find it"},
    {":contains", "expected '(' but didn't find it"},
    {":nth-child", "expected '(' but didn't find it"},
    {":matches x", "expected '(' but didn't find it"},
    {":not(p", "expected ')' but didn't find it"},
    {":not(p q", "expected ')' but didn't find it"},
    {":contains(a b)", "expected ')' but didn't find it"},
    {":nth-child(2 n)", "expected ')' but didn't find it"},
    {":matches(a])", "expected ')' but didn't find it"},
    {":not()", "expected identifier, found ) instead"},
    {":has(> p)", "expected identifier, found > instead"},
    {":contains(", "unmatched '('"},
    {":lang( ", "unmatched '('"},
    {":contains('x'", "unexpected EOF in pseudo selector"},
    {":lang(en ", "unexpected EOF in pseudo selector"},
    {":lang('en')", "expected identifier, found ' instead"},
    {":nth-child(", "unexpected EOF while attempting to parse expression of form an+b"},
    {":nth-child(3", "unexpected EOF while attempting to parse expression of form an+b"},
    {":nth-child(-", "unexpected EOF while attempting to parse expression of form an+b"},
    {":nth-child(2n", "unexpected EOF while attempting to parse expression of form an+b"},
    {":nth-child(- n)", "unexpected character while attempting to parse expression of form an+b"},
    {":nth-child(+ 2)", "unexpected character while attempting to parse expression of form an+b"},
    {":nth-child(x)", "unexpected character while attempting to parse expression of form an+b"},
    {":nth-child(oddx)", "expected 'odd' or 'even', but found 'oddx' instead"},
    {":nth-child(Eleven)", "expected 'odd' or 'even', but found 'eleven' instead"},
    {"p)", "parsing \"p)\": 1 bytes left over"},
    {"div*", "parsing \"div*\": 1 bytes left over"},
    {"*|p", "parsing \"*|p\": 2 bytes left over"},
    {"|p", "expected identifier, found | instead"},
    {"svg|rect", "parsing \"svg|rect\": 5 bytes left over"},
    {":first-child()", "parsing \":first-child()\": 2 bytes left over"},
    {"a\tb)\n", "parsing \"a\\tb)\\n\": 2 bytes left over"},
    {":matches(\\))", "trailing \\"},
    {"[a#=(]", "EOF in regular expression"},
    {"[a#=x(]", "EOF in regular expression"},
    {"[a#=*]", "no argument for repetition operator: *"},
    // "::text" and "::attr(NAME)" end a top-level selector; other uses fail.
    {"p::text.a", "pseudo-elements must come last"},
    {"p::text:first-child", "pseudo-elements must come last"},
    {"p::text::attr(x)", "pseudo-elements must come last"},
    {"p::text a", "pseudo-elements must come last"},
    {"p::text > a", "pseudo-elements must come last"},
    {"::attr(x)+a", "pseudo-elements must come last"},
    {"p::text)", "pseudo-elements must come last"},
    {"p::text(x)", "pseudo-elements must come last"},
    {":not(p::text)", "pseudo-elements are not allowed inside :not()"},
    {"div:has(::attr(x))", "pseudo-elements are not allowed inside :has()"},
    {":HasChild(a ::text)", "pseudo-elements are not allowed inside :haschild()"},
    {":not(:has(a), b:haschild(c::text))", "pseudo-elements are not allowed inside :haschild()"},
    {"p::attr", "expected '(' but didn't find it"},
    {"p::attr (x)", "expected '(' but didn't find it"},
    {"p::attr(", "unmatched '('"},
    {"p::attr()", "expected identifier, found ) instead"},
    {"p::attr( )", "expected identifier, found ) instead"},
    {"p::attr('')", "empty attribute name in ::attr()"},
    {"p::attr(a b)", "expected ')' but didn't find it"},
    {"p::attr('a'", "unexpected EOF in pseudo selector"},
    {"p::attr(1)", "expected identifier, found 1 instead"},
    {"p:text", "unknown pseudoclass or pseudoelement :text"},
    {"p:attr(x)", "unknown pseudoclass or pseudoelement :attr"},
    {"p::texts", "unknown pseudoelement :texts"},
    {"p::before::text", "pseudo-element before found, but pseudo-elements support is disabled"},
    // The first failure met wins.
    {":foo(, p::before", "unknown pseudoclass or pseudoelement :foo"},
    {"[a=b x] :foo", "expected ']', found 'x' instead"},
};

TEST(CompileQueryTest, Errors) {
  for (const ErrorCase& c : kErrorCases) {
    QueryResult r = compileQuery(c.text);
    // The mirror image of the check in Dumps: the error is read next, so a text that compiled must
    // end the test here. The dump in the message is made only on that failure and shows what the
    // text was taken for.
    ASSERT_FALSE(r.has_value()) << c.text << " compiled to " << dumpQuery(r.value());
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

// Nesting is limited by a count of levels instead of by the stack the parser happens to have. The
// limit must be exact, because the same selector has to be accepted or refused alike on every
// platform and build.
TEST(CompileQueryTest, DeepNestingIsBoundedNotACrash) {
  struct Case {
    int depth;
    bool ok;
  };
  // The first two rows sit on either side of the limit, so an off-by-one in the depth check breaks
  // one of them. The third is far beyond it and relies on kMaxNesting being below 10000; raising
  // the constant past that would make the row wrong.
  const Case cases[] = {{kMaxNesting, true}, {kMaxNesting + 1, false}, {10000, false}};
  for (const Case& c : cases) {
    std::string text;
    // Openers and closers are added in equal number around a single a, so a depth of 2 gives
    // ":not(:not(a))". The text is well formed at any depth, which leaves the nesting limit as the
    // only reason to refuse it.
    for (int i = 0; i < c.depth; ++i) text += ":not(";
    text += "a";
    for (int i = 0; i < c.depth; ++i) text += ")";
    QueryResult r = compileQuery(text);
    EXPECT_EQ(r.has_value(), c.ok) << c.depth;
    if (!c.ok) {
      EXPECT_EQ(r.error().message, kNestingMessage);
    }
  }
  // Unclosed deep nesting fails on the bound too, not on the stack.
  std::string open;
  // There is neither an inner selector nor a closing parenthesis here. Getting the nesting
  // message, and not one about the end of the text, shows that the depth is checked on the way in,
  // before the nested selector is parsed.
  for (int i = 0; i < 100000; ++i) open += ":has(";
  QueryResult r = compileQuery(open);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, kNestingMessage);
}

// Length alone must not run into the nesting limit or a deep recursion. The three texts grow in
// the three directions that stay flat: compounds in a chain, tests in a compound, and chains in a
// group.
TEST(CompileQueryTest, LongTextsCompile) {
  std::string chain;
  std::string compound = "p";
  std::string group = "a";
  for (int i = 0; i < 25000; ++i) {
    chain += "a >";
    compound += ".c";
    group += ",a";
  }
  // The loop leaves the chain ending in a combinator, which would be refused with "expected
  // selector, found EOF instead". The final b gives the last > its right-hand side.
  chain += "b";
  for (const std::string& text : {chain, compound, group}) {
    QueryResult r = compileQuery(text);
    // Only the first 20 characters go into the failure message, since these texts run to tens of
    // thousands. They are enough to tell the three shapes apart.
    EXPECT_TRUE(r.has_value()) << text.substr(0, 20) << ": " << r.error().message;
  }
  // 25000 compounds of a and the closing b make 25001, which proves that the tail of a long chain
  // was not dropped.
  EXPECT_EQ(compileQuery(chain).value().chains[0].compounds.size(), 25001u);
}

// Hostile texts: huge, deeply nested, extreme numbers, regular expressions
// RE2 refuses. Each compiles or fails with its message; none may crash.
TEST(CompileQueryTest, HostileTexts) {
  // Returns an owning string, so the results can be joined with + to the literals around them in
  // the table below.
  auto repeat = [](std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  // Owns its strings, unlike the case types above, because most of the texts are put together at
  // run time and views of those temporaries would dangle.
  struct Case {
    std::string text;
    std::string result;  // the dump's start, or the error message
  };
  // The integer rows mark both ends of the accepted range. Digits are checked before the sign is
  // applied, so the lowest value that compiles is -9223372036854775807, and 9223372036854775808 is
  // refused even behind a minus. The regular expression rows hit two separate limits of RE2.
  // Nested counts multiply, and 100 * 100 * 100 is refused as a repetition size. In (\pL{100}){10}
  // the product is only 1000, which passes that check, but the program for so large a character
  // class is too big to compile.
  const Case cases[] = {
      // 10^5 characters.
      {"p" + repeat(".c", 50000), "(chain (compound (tag \"p\") (class \"c\")"},
      {"[a='" + repeat("x", 100000) + "']", "(chain (compound (attr \"a\" Equals \"xxx"},
      {":contains(" + repeat("y", 100000) + ")", "(chain (compound (contains"},
      {repeat(":not(:has(", 10000) + "a" + repeat("))", 10000), std::string(kNestingMessage)},
      {repeat(":not(:has(", 10000), std::string(kNestingMessage)},
      {repeat("(", 100000), "expected identifier, found ( instead"},
      // an+b at the ends of the 64-bit range.
      {":nth-child(9223372036854775807n+9223372036854775807)",
       "(chain (compound (nth-child 9223372036854775807 9223372036854775807)))"},
      {":nth-child(-9223372036854775807n-9223372036854775807)",
       "(chain (compound (nth-child -9223372036854775807 -9223372036854775807)))"},
      {":nth-last-of-type(9223372036854775807)", "(chain (compound (nth-last-of-type 0 9223372036854775807)))"},
      {":nth-child(-9223372036854775808n)", "integer 9223372036854775808 out of range"},
      {":nth-child(n-9223372036854775808)", "integer 9223372036854775808 out of range"},
      {":nth-child(9223372036854775808n+1)", "integer 9223372036854775808 out of range"},
      {":nth-child(n+" + repeat("9", 1000) + ")", "integer " + repeat("9", 1000) + " out of range"},
      // Regular expressions too large for RE2.
      {":matches(((a{1000}){1000}){1000})", "invalid repetition size: {1000}"},
      {"[x#=(((a{100}){100}){100})]", "invalid repetition size: {100}"},
      {":matchesown(\\pL{1000})", "pattern too large - compile failed"},
      {"[x#=(\\pL{100}){10}]", "pattern too large - compile failed"},
  };
  for (const Case& c : cases) {
    QueryResult r = compileQuery(c.text);
    // Success and failure are folded into one string, so a single comparison serves both kinds of
    // row. A dump starts with a parenthesis and the messages expected here do not, so one cannot
    // pass for the other.
    std::string got = r.has_value() ? dumpQuery(r.value()) : r.error().message;
    // Only as much as the row spells out is compared, which keeps dumps of 100000 characters out
    // of the table. When the result is shorter than expected, substr returns what there is, and
    // the comparison fails without throwing.
    EXPECT_EQ(got.substr(0, c.result.size()), c.result) << c.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace selector
