// Throughput of the cell rules over long texts: clusters and widths.

#include <benchmark/benchmark.h>

#include <string>

#include "cells/cells.hpp"

namespace {

// Times cells::textWidth over about 1 MiB of ASCII, CJK and mixed text, built before the timed
// loop starts so that the rate covers the width call alone.
std::string repeat(std::string_view unit, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  // Units stay whole, so no UTF-8 sequence is cut: a 15-byte unit gives 1,048,590 bytes for the
  // 1,048,576 asked.
  return s;
}

void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(cells::textWidth(text, false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_WidthAscii(benchmark::State& state) { run(state, repeat("<div class=\"x\">hello</div>\n", 1 << 20)); }
BENCHMARK(BM_WidthAscii);

void BM_WidthCjk(benchmark::State& state) {
  run(state, repeat("\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95", 1 << 20));
}
BENCHMARK(BM_WidthCjk);

void BM_WidthMixed(benchmark::State& state) {
  run(state, repeat("caf\xc3\xa9 e\xcc\x81 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xe2\x94\x80 ", 1 << 20));
}
BENCHMARK(BM_WidthMixed);

}  // namespace
