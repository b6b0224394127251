#pragma once
// Locale names as the environment gives them, e.g. "ja_JP.UTF-8@cjk_narrow".

#include <optional>
#include <string>
#include <string_view>

#include "base/environment.hpp"

namespace base {

// The locale that decides the character type: the first non-empty value of
// LC_ALL, LC_CTYPE and LANG; empty when none of them is set or non-empty.
std::string ctypeLocale(const EnvLookup& env);

// A locale value "name[.charset][@modifier]" taken apart: the name runs up
// to the first "." or "@"; the character set follows a "." that comes before
// any "@" and runs up to that "@" (nothing when there is no such "."). Views
// into the value, in the case they were written in.
struct LocaleParts {
  std::string_view name;
  std::optional<std::string_view> charset;
};

LocaleParts splitLocale(std::string_view locale);

}  // namespace base
