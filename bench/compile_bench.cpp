// Compiling typical selectors: the explorer compiles the selector anew on
// every key press, so this must stay far below a frame's time.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "selector/compile.hpp"

namespace {

// Measures selector::compileQuery on short selectors and on one very long chain. The table feeds
// two benchmarks: one compiles all its entries per iteration and reports entries per second, the
// other times a single entry chosen by its index. The long chain is built before its loop and
// reports bytes per second.
constexpr std::string_view kTypical[] = {
    "a",
    "div p:nth-child(2n+1)",
    "li:has(a[href^=\"http\"])",
    ":contains(\"privacy\")",
    "#main > ul.nav li + li a[title~=home i]",
    "table tr:not(:first-child) td:nth-last-of-type(-n+2), th",
    "p:matches(^[A-Z][a-z]+ \\d{4}$)",
    "input:enabled:not([type=hidden]), select:disabled ~ label",
};

void BM_CompileTypical(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view text : kTypical) {
      auto r = selector::compileQuery(text);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kTypical)));
}
BENCHMARK(BM_CompileTypical);

void BM_CompileEach(benchmark::State& state) {
  std::string_view text = kTypical[state.range(0)];
  state.SetLabel(std::string(text));
  for (auto _ : state) {
    auto r = selector::compileQuery(text);
    benchmark::DoNotOptimize(r);
  }
}
// DenseRange includes both ends, hence the - 1: eight entries give the indexes 0 to 7.
BENCHMARK(BM_CompileEach)->DenseRange(0, static_cast<int>(std::size(kTypical)) - 1);

void BM_CompileLong(benchmark::State& state) {
  std::string text;
  // 10,000 units of 10 bytes, and the final "a" gives the last descendant combinator its
  // right-hand side.
  for (int i = 0; i < 10000; ++i) text += "div.c > p ";
  text += "a";
  for (auto _ : state) {
    auto r = selector::compileQuery(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CompileLong);

}  // namespace
