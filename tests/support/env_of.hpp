#pragma once
// An environment made of given variables, for tests of code that reads the
// environment through base::EnvLookup.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/environment.hpp"

namespace testing_support {

// A lookup that knows `vars` alone: every other name is unset. The lookup
// keeps its own copy, so it may outlive the map.
inline base::EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace testing_support
