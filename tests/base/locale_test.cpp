/*
 * Checks with tables of cases how the locale is chosen from the environment and how its text is
 * split into name and charset.
 */
#include "base/locale.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/env_of.hpp"

namespace base {
namespace {

TEST(Locale, CtypeLocaleIsTheFirstNonEmpty) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  // An empty value is passed over like an unset one, while "C" is a real choice that hides LANG.
  const Case cases[] = {
      {{}, ""},
      {{{"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LC_CTYPE", "C"}, {"LANG", "de_DE.UTF-8"}}, "C"},
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "ja_JP.eucJP"}}, "ja_JP.eucJP"},
      {{{"LC_ALL", "POSIX"}, {"LC_CTYPE", "en_US.UTF-8"}}, "POSIX"},
  };
  for (const Case& c : cases) {
    EnvLookup env = testing_support::envOf(c.env);
    EXPECT_EQ(ctypeLocale(env), c.want);
  }
}

TEST(Locale, Split) {
  struct Case {
    std::string_view locale;
    std::string_view name;
    std::optional<std::string_view> charset;
  };
  // An absent charset (nullopt) and an empty one ("en_US.") must stay distinct: localeIsUtf8
  // accepts the first and refuses the second. The first "." splits, so "a.b.c" has the charset
  // "b.c".
  const Case cases[] = {
      {"", "", std::nullopt},
      {"C", "C", std::nullopt},
      {"en_US.UTF-8", "en_US", "UTF-8"},
      {"de_DE.ISO-8859-1@euro", "de_DE", "ISO-8859-1"},
      {"ja_JP.eucJP@cjk_narrow", "ja_JP", "eucJP"},
      {"sr_RS@latin", "sr_RS", std::nullopt},
      {"en@x.latin1", "en", std::nullopt},  // a "." after the "@" is the modifier's
      {"en_US.", "en_US", ""},
      {"a.b.c", "a", "b.c"},
  };
  for (const Case& c : cases) {
    LocaleParts parts = splitLocale(c.locale);
    EXPECT_EQ(parts.name, c.name) << c.locale;
    EXPECT_EQ(parts.charset, c.charset) << c.locale;
  }
}

}  // namespace
}  // namespace base
