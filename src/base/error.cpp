#include "base/error.hpp"

#include <cstring>

#include "base/ascii.hpp"

namespace base {

std::string errnoText(int err) {
  std::string s = std::strerror(err);
  // "Permission denied" becomes "permission denied"; an acronym stays.
  if (!s.empty() && !(s.size() > 1 && isAsciiUpper(s[1]))) s[0] = asciiLower(s[0]);
  return s;
}

Error systemError(int err) { return Error{errnoText(err), err}; }

}  // namespace base
