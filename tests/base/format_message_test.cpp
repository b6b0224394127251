/*
 * Checks how quoted escapes text and how formatMessage and wrapError fill their verbs from an
 * argument list, by comparing whole results.
 */
#include "base/format_message.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Quoted, Escapes) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"caf\xc3\xa9 \xe6\x97\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5\""},
      {"bad \xff\xc3", R"("bad \xff\xc3")"},
      {"\xc2\x85", R"("\u0085")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoted(c.in), c.out) << c.in;
  }
}

TEST(FormatMessage, Verbs) {
  Error cause{"open /x: permission denied"};
  EXPECT_EQ(formatMessage("Unable to open file %q: %v", {"/x", cause}),
            "Unable to open file \"/x\": open /x: permission denied");
  EXPECT_EQ(formatMessage("error on result %d: %+v \n", {3, cause}),
            "error on result 3: open /x: permission denied \n");
  EXPECT_EQ(formatMessage("expected ']', found '%c' instead", {'x'}), "expected ']', found 'x' instead");
  EXPECT_EQ(formatMessage("parsing %q: %d bytes left over", {"p)", 1}), "parsing \"p)\": 1 bytes left over");
  // An unknown verb is copied as it stands and uses up no argument, so "done" is still there for
  // %s.
  EXPECT_EQ(formatMessage("100%x %s", {"done"}), "100%x done");
  EXPECT_EQ(formatMessage("%s and %s", {"one"}), "one and %!s(MISSING)");
  EXPECT_EQ(wrapError("failed to get state: %w", {Error{"bad file descriptor"}}).message,
            "failed to get state: bad file descriptor");
}

}  // namespace
}  // namespace base
