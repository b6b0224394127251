/*
 * Picks the locale value from the environment and cuts such values into views.
 */
#include "base/locale.hpp"

namespace base {

std::string ctypeLocale(const EnvLookup& env) {
  for (std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (std::optional<std::string> v = env(name); v && !v->empty()) return *v;
  }
  return std::string();
}

LocaleParts splitLocale(std::string_view locale) {
  LocaleParts parts;
  const std::string_view beforeAt = locale.substr(0, locale.find('@'));
  const size_t dot = beforeAt.find('.');
  parts.name = beforeAt.substr(0, dot);
  if (dot != std::string_view::npos) parts.charset = beforeAt.substr(dot + 1);
  return parts;
}

}  // namespace base
