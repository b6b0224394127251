#pragma once
// Reading the process environment through a seam, so tests can give each
// caller its own variables.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Looks up one environment variable: its value, or nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The lookup over the process's own environment (getenv).
EnvLookup processEnvironment();

}  // namespace base
