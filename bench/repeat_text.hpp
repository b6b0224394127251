#pragma once
// Building large generated documents for the benchmarks.

#include <cstdint>
#include <string>
#include <string_view>

// `unit` repeated `n` times, then `tail`.
inline std::string repeat(std::string_view unit, int64_t n, std::string_view tail = "x") {
  std::string s;
  s.reserve(unit.size() * static_cast<size_t>(n) + tail.size());
  for (int64_t i = 0; i < n; ++i) s += unit;
  s += tail;
  return s;
}
