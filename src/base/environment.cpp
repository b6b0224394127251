/*
 * Reads variables through getenv and copies each value, so a result does not point into the
 * environment.
 */
#include "base/environment.hpp"

#include <cstdlib>

namespace base {

EnvLookup processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

}  // namespace base
