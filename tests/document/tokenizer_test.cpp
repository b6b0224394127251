/*
 * Checks how input text is cut into tokens and how a doctype's text is split into its parts. Most
 * tests run the stream to its end and compare a one-line dump of the tokens, so a row shows
 * boundaries, decoding and dropped input at once. The stream is driven without a tree builder, so
 * it switches to raw text by itself after tags such as style, and the caller has to grant CDATA
 * sections or cancel raw text. The last test calls the doctype splitter directly.
 */
#include "document/tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/format_message.hpp"

namespace document {
namespace {

// The UTF-8 bytes of U+FFFD, the replacement character. It is a macro so that it can be joined
// with the raw string literals around it in the tables.
#define FFFD "\xEF\xBF\xBD"

// Token dump: text as a quoted string; tags as <name key="value"> with "/>"
// when self-closing, NUL in names shown as \0; comments as <!--"text"-->; doctypes as
// <!DOCTYPE "text">; tokens separated by one space, end of input left out.
void appendName(std::string& out, std::string_view name) {
  // NUL is written as a backslash and a zero here, while quoted values show it as \x00, so a row
  // tells the two places apart.
  for (char c : name) {
    if (c == '\0') out += "\\0";
    else out += c;
  }
}

std::string dumpToken(const Token& t) {
  std::string out;
  switch (t.kind) {
    // Quoting escapes control bytes, invalid bytes and quotes, which keeps text such as "\xff" or
    // a newline readable and unambiguous in the expected strings.
    case TokenKind::Text: base::appendQuoted(out, t.data); break;
    case TokenKind::StartTag:
      out += "<";
      appendName(out, t.data);
      for (const NodeAttr& a : t.attrs) {
        out += " ";
        appendName(out, a.key());
        out += "=";
        base::appendQuoted(out, a.value());
      }
      out += t.selfClosing ? "/>" : ">";
      break;
    case TokenKind::EndTag:
      out += "</";
      // Only the name is dumped for an end tag, so attributes or a slash in the input don't show:
      // both "</a b=c>" and "</A/>" read "</a>".
      out += t.data;
      out += ">";
      break;
    case TokenKind::Comment:
      out += "<!--";
      base::appendQuoted(out, t.data);
      out += "-->";
      break;
    case TokenKind::Doctype:
      out += "<!DOCTYPE ";
      base::appendQuoted(out, t.data);
      out += ">";
      break;
    case TokenKind::EndOfInput: out += "EOF"; break;
  }
  return out;
}

// Returns a string of its own because the arena, and any token data held in it, ends with this
// call.
std::string tokenize(std::string_view input, bool cdata = false) {
  Arena arena;
  TokenStream ts(input, arena);
  std::string out;
  // The limit turns a stream that never reaches its end into a test failure instead of a hang.
  // Inputs must stay below 1000 tokens.
  for (int i = 0; i < 1000; ++i) {
    // Set before every token, since a real caller's answer can change as elements open and close.
    ts.setCdataAllowed(cdata);
    Token t = ts.next();
    if (t.kind == TokenKind::EndOfInput) {
      // The end is sticky.
      EXPECT_EQ(ts.next().kind, TokenKind::EndOfInput);
      return out;
    }
    if (!out.empty()) out += " ";
    out += dumpToken(t);
  }
  ADD_FAILURE() << "no end of input for " << input;
  return out;
}

struct Case {
  std::string_view input;
  std::string_view tokens;
};

TEST(TokenStream, DataTagsAndText) {
  // "<" opens a tag only before a letter, so "<1" and "<=" stay text, while "</" before a space or
  // digit, "<?" and "<!x" start comments. References match the longest known name: "&notit;"
  // becomes "¬" followed by "it;". Numeric ones work without a semicolon, but "&#;" has no digits
  // and stays as written. Inputs containing NUL carry an explicit length, because a plain literal
  // would be cut there.
  static const Case kCases[] = {
      {"", ""},
      {"hello", R"("hello")"},
      {"a<b>c</b>d", R"("a" <b> "c" </b> "d")"},
      {"<DIV Class=X>", R"(<div class="X">)"},
      {"a < b <1 <=", R"("a < b <1 <=")"},
      {"a<", R"("a<")"},
      {"a</", R"("a</")"},
      {"a</>b", R"("a" <!--""--> "b")"},
      {"</ x>y", R"(<!--" x"--> "y")"},
      {"</1", R"(<!--"1"-->)"},
      {"<?xml version?>a", R"(<!--"?xml version?"--> "a")"},
      {"<?", R"(<!--"?"-->)"},
      {"<!x>", R"(<!--"x"-->)"},
      {"<!", R"(<!--""-->)"},
      {"<!-x", R"(<!--"-x"-->)"},
      {"<![CDATA[x]]>", R"(<!--"[CDATA[x]]"-->)"},
      {"a\r\nb\rc\n", R"("a\nb\nc\n")"},
      {std::string_view("a\0b", 3), R"("a\x00b")"},
      {"x&amp;y&lt&notit;z", R"("x&y<¬it;z")"},
      {"a&b &#65&#x42;&#X43 &#;&#x; &", R"("a&b ABC &#;&#x; &")"},
      {"\xff\xfe<p>\xc3", R"("\xff\xfe" <p> "\xc3")"},
  };
  for (const Case& c : kCases) EXPECT_EQ(tokenize(c.input), c.tokens) << c.input;
}

TEST(TokenStream, Attributes) {
  // A slash at the end of an unquoted value belongs to the value and still marks the tag as
  // self-closing: "<a b=c/>" gives b="c/" and "/>". In "<a / b / >" a space follows the last
  // slash, so it marks nothing. Inside values a reference without a semicolon stays as written
  // before "=" or a letter or digit, as in "&lt=" and "&ampx", but "&amp" just before the closing
  // quote is decoded. A tag cut off by the end of input yields no token.
  static const Case kCases[] = {
      {"<a b c>", R"(<a b="" c="">)"},
      {"<a b=1 B=2>", R"(<a b="1" b="2">)"},
      {"<a =x b=y>", R"(<a b="y">)"},
      {"<a = \"x y\" b>", R"(<a b="">)"},
      {"<a b='x'=y c>", R"(<a b="x" c="">)"},
      {"<a b=c/>", R"(<a b="c/"/>)"},
      {"<br/>", R"(<br/>)"},
      {"<a b='c'/>", R"(<a b="c"/>)"},
      {"<a/b>", R"(<a b="">)"},
      {"<a / b / >", R"(<a b="">)"},
      {"<a b=/>", R"(<a b="/"/>)"},
      {"<a b='x'c=d>", R"(<a b="x" c="d">)"},
      {"<a b=\"x'y\" c='x\"y'>", R"(<a b="x'y" c="x\"y">)"},
      {"<a\r\nb\n=\t\"v\"\f>", R"(<a b="v">)"},
      {"<a b=\">\">", R"(<a b=">">)"},
      {"<a b=c=d>", R"(<a b="c=d">)"},
      {"<a b==c>", R"(<a b="=c">)"},
      {"<a b=\"1\r\n2\r3\">", R"(<a b="1\n2\n3">)"},
      {"<a b=\"&amp;&lt=&lt;=&ampx&notit;&amp\">", R"(<a b="&&lt=<=&ampx&notit;&">)"},
      {"<a b=\"&#60;&#x3c\">", R"(<a b="<<">)"},
      {"<a b='x&amp;\r\ny' c=1&lt;2 d=3\r e='&quot;'>", R"(<a b="x&\ny" c="1<2" d="3" e="\"">)"},
      {"<A HREF=\"X\" X:Y=1>", R"(<a href="X" x:y="1">)"},
      {std::string_view("<a\0b c\0=d\0>", 11), R"(<a\0b c\0="d\x00">)"},
      {"</a b=c>", R"(</a>)"},
      {"</A/>", R"(</a>)"},
      {"</a title='>'>x", R"(</a> "x")"},
      {"<a", ""},
      {"x<a b='c", R"("x")"},
      {"x<a b", R"("x")"},
      {"x<a b=", R"("x")"},
      {"x</a", R"("x")"},
      {"<a b=\"\"c>", R"(<a b="" c="">)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(tokenize(c.input), c.tokens) << c.input;
}

TEST(TokenStream, Comments) {
  // "<!-->", "<!--->" and "<!--!>" are complete, empty comments. At the end of input a trailing
  // "--" is taken as the start of the closing mark and dropped, so " a---" leaves " a-". NUL
  // becomes U+FFFD and a literal line break becomes "\n", yet &#13; keeps its carriage return
  // because references are decoded after line breaks are unified.
  static const Case kCases[] = {
      {"<!-->a", R"(<!--""--> "a")"},
      {"<!--->a", R"(<!--""--> "a")"},
      {"<!--!>a", R"(<!--""--> "a")"},
      {"<!---->", R"(<!--""-->)"},
      {"<!-- a --->", R"(<!--" a -"-->)"},
      {"<!-- a --!>b", R"(<!--" a "--> "b")"},
      {"<!-- a --!x -->", R"(<!--" a --!x "-->)"},
      {"<!-- a -- b > c -->", R"(<!--" a -- b > c "-->)"},
      {"<!--<!-->", R"(<!--"<!"-->)"},
      {"<!--", R"(<!--""-->)"},
      {"<!---", R"(<!--""-->)"},
      {"<!-- a", R"(<!--" a"-->)"},
      {"<!-- a--", R"(<!--" a"-->)"},
      {"<!-- a---", R"(<!--" a-"-->)"},
      {std::string_view("<!--&amp;\0\r\n&#13;-->", 20), R"(<!--"&)" FFFD R"(\n\r"-->)"},
      {std::string_view("<?a\0&lt;>", 9), R"(<!--"?a)" FFFD R"(<"-->)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(tokenize(c.input), c.tokens) << c.input;
}

TEST(TokenStream, Doctypes) {
  // The token carries everything after the keyword and its whitespace as one string, with
  // references decoded and letter case kept; splitting it is a separate step. Quotes don't protect
  // ">": the doctype ends at the one inside "b>c", and the rest becomes text. Unlike in comments,
  // NUL stays as it is.
  static const Case kCases[] = {
      {"<!DOCTYPE html>", R"(<!DOCTYPE "html">)"},
      {"<!doctype \r\n HTML PUBLIC \"x&amp;y\">", R"(<!DOCTYPE "HTML PUBLIC \"x&y\"">)"},
      {"<!DOCTYPE>", R"(<!DOCTYPE "">)"},
      {"<!DocType html", R"(<!DOCTYPE "html">)"},
      {"<!DOCTYPEhtml>", R"(<!DOCTYPE "html">)"},
      {"<!DOCTYPE a \"b>c\">", R"(<!DOCTYPE "a \"b"> "c\">")"},
      {std::string_view("<!DOCTYPE a\0\rb>", 15), R"(<!DOCTYPE "a\x00\nb">)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(tokenize(c.input), c.tokens) << c.input;
}

TEST(TokenStream, CdataSections) {
  // Text in a section and text after it are separate tokens, so "c" stands alone in the first row.
  // An empty section gives no token. Without "]]>" the text runs to the end of input and keeps any
  // brackets, as in "a]]".
  static const Case kCases[] = {
      {std::string_view("<![CDATA[a<b>&amp;\0\r\n]]>c", 25), R"("a<b>&)" FFFD R"(\n" "c")"},
      {"<![CDATA[]]>x", R"("x")"},
      {"<![CDATA[ab", R"("ab")"},
      {"<![CDATA[a]]", R"("a]]")"},
      {"<![CDATA[a]]]>", R"("a]")"},
      {"<![cdata[a]]>", R"(<!--"[cdata[a]]"-->)"},
  };
  // The second argument permits sections; without it the same markup is read as a comment.
  for (const Case& c : kCases) EXPECT_EQ(tokenize(c.input, true), c.tokens) << c.input;
}

TEST(TokenStream, RawTextElements) {
  // References are decoded in title and textarea only. Raw text ends at an end tag with the same
  // name in any letter case, followed by whitespace, "/" or ">", so "</stylex>" is content. In
  // script, "<!--" followed by "<script>" makes the next "</script>" part of the text, until "-->"
  // or that end tag leaves this state. "<scripts>" doesn't count as such a start. At the end of
  // input "</title" is text, but "</title x" has already become a tag and is lost.
  static const Case kCases[] = {
      {"<title>a&amp;<b></title>", R"(<title> "a&<b>" </title>)"},
      {std::string_view("<textarea>\0\r</TEXTAREA >x", 25), R"(<textarea> ")" FFFD R"(\n" </textarea> "x")"},
      {"<style>a&amp;<b></style>", R"(<style> "a&amp;<b>" </style>)"},
      {"<style></style>", R"(<style> </style>)"},
      {"<style></styl></stylex></style/>", R"(<style> "</styl></stylex>" </style>)"},
      {"<xmp>a", R"(<xmp> "a")"},
      {"<title></title", R"(<title> "</title")"},
      {"<title></title x", R"(<title>)"},
      {"<iframe><b></iframe>", R"(<iframe> "<b>" </iframe>)"},
      {"<noembed><b></noembed>", R"(<noembed> "<b>" </noembed>)"},
      {"<noframes><b></noframes>", R"(<noframes> "<b>" </noframes>)"},
      {"<noscript><b></noscript>", R"(<noscript> "<b>" </noscript>)"},
      {"<Title>x</tItLe>", R"(<title> "x" </title>)"},
      {std::string_view("<plaintext>a</plaintext><b>\0", 28), R"(<plaintext> "a</plaintext><b>)" FFFD R"(")"},
      {"<script>x</SCRIPT\t>y", R"(<script> "x" </script> "y")"},
      {"<script>a<!--b-->c</script>", R"(<script> "a<!--b-->c" </script>)"},
      {"<script>a<!--<script></script>b</script>c", R"(<script> "a<!--<script></script>b" </script> "c")"},
      {"<script>a<!--<script>--></script>b", R"(<script> "a<!--<script>-->" </script> "b")"},
      {"<script><!--<script></script>", R"(<script> "<!--<script></script>")"},
      {"<script><!--<scripts></script>x", R"(<script> "<!--<scripts>" </script> "x")"},
      {"<script><!--<script>-</script>", R"(<script> "<!--<script>-</script>")"},
      {"<script><!-- --></script>", R"(<script> "<!-- -->" </script>)"},
      {"<script><!--></script>", R"(<script> "<!-->" </script>)"},
      {"<script>&amp;</script>", R"(<script> "&amp;" </script>)"},
      {"<svg><title>", R"(<svg> <title>)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(tokenize(c.input), c.tokens) << c.input;
}

TEST(TokenStream, CancelRawText) {
  Arena arena;
  std::string_view input = "<style><b>&amp;</b></style>";
  TokenStream ts(input, arena);
  Token t = ts.next();
  ASSERT_EQ(dumpToken(t), "<style>");
  // Has to come after the start tag and before the next token, while none of the content has been
  // read. From there on b is a tag and "&amp;" is decoded, as the expected string shows.
  ts.cancelRawText();
  std::string out;
  for (t = ts.next(); t.kind != TokenKind::EndOfInput; t = ts.next()) out += dumpToken(t) + " ";
  EXPECT_EQ(out, R"(<b> "&" </b> </style> )");
}

TEST(TokenStream, TextIsAViewWhenUnchanged) {
  Arena arena;
  std::string_view input = "<p class=a>hello</p>";
  TokenStream ts(input, arena);
  Token p = ts.next();
  Token text = ts.next();
  // Compares addresses, not content: the name starts at offset 1, the value at 9 and the text at
  // 11 of the input. Nothing here needs lowering, decoding or line break changes, so no copy is
  // called for. The input therefore has to outlive the tokens.
  EXPECT_EQ(p.data.data(), input.data() + 1);
  EXPECT_EQ(p.attrs[0].value().data(), input.data() + 9);
  EXPECT_EQ(text.data.data(), input.data() + 11);
}

struct DoctypeCase {
  std::string_view text;
  std::string_view name;
  std::string_view publicId;  // "-" when absent
  std::string_view systemId;  // "-" when absent
  bool wellFormed;
};

TEST(SplitDoctype, Parts) {
  // Lowering the name also covers letters beyond ASCII, and invalid bytes pass through. Whitespace
  // may follow a public id, but anything after the system id, even one space, clears wellFormed
  // while the ids are kept. No whitespace is needed around the keyword or between the ids. A
  // missing closing quote is accepted, and the id then runs to the end.
  static const DoctypeCase kCases[] = {
      {"html", "html", "-", "-", true},
      {"", "", "-", "-", true},
      {"HTML", "html", "-", "-", true},
      {"html   ", "html", "-", "-", true},
      {"\xC3\x89L\xCE\xA3", "\xC3\xA9l\xCF\x83", "-", "-", true},
      {"a\xff", "a\xff", "-", "-", true},
      {"html PUBLIC \"-//W3C//DTD\"", "html", "-//W3C//DTD", "-", true},
      {"html public 'p'  ", "html", "p", "-", true},
      {"html public 'p' \"s\"", "html", "p", "s", true},
      {"html public'p''s'", "html", "p", "s", true},
      {"html public 'p' \"s\" ", "html", "p", "s", false},
      {"html public 'p' x", "html", "p", "-", false},
      {"html SYSTEM \"s\"", "html", "-", "s", true},
      {"html system \"s\" ", "html", "-", "s", false},
      {"html system 's' 'x'", "html", "-", "s", false},
      {"html system", "html", "-", "-", false},
      {"html public", "html", "-", "-", false},
      {"html publicx", "html", "-", "-", false},
      {"html publ", "html", "-", "-", false},
      {"html foobar 'x'", "html", "-", "-", false},
      {"html public \"unclosed", "html", "unclosed", "-", true},
      {"html public \"p\" 's", "html", "p", "s", true},
      {"html public \"\" ''", "html", "", "", true},
  };
  for (const DoctypeCase& c : kCases) {
    DoctypeParts d = splitDoctype(c.text);
    EXPECT_EQ(d.name, c.name) << c.text;
    // Showing an absent id as "-" keeps it apart from one that is present but empty, as in the
    // last row.
    EXPECT_EQ(d.hasPublic ? d.publicId : "-", c.publicId) << c.text;
    EXPECT_EQ(d.hasSystem ? d.systemId : "-", c.systemId) << c.text;
    EXPECT_EQ(d.wellFormed, c.wellFormed) << c.text;
  }
}

}  // namespace
}  // namespace document
