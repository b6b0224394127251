// parseDocument throughput over real pages and over hostile shapes.
//
// Real pages: the 258 pages of the npm package htmlparser-benchmark, read
// from the folder named by the environment variable SIVO_CORPUS
// (bench/get-corpus installs the package and prints that folder). Without
// it the corpus benchmarks are skipped.
//
// Hostile shapes: deep nesting (divs, unclosed b, nested tables), many
// attributes, many sibling paragraphs and one large text, each at several
// sizes so the time per step shows how the parser scales.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/parse.hpp"
#include "repeat_text.hpp"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& corpusPages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> out;
    const char* dir = std::getenv("SIVO_CORPUS");
    if (!dir || !fs::is_directory(dir)) return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      out.push_back(ss.str());
    }
    return out;
  }();
  return pages;
}

void BM_ParseCorpus(benchmark::State& state) {
  const auto& pages = corpusPages();
  if (pages.empty()) {
    state.SkipWithError("set SIVO_CORPUS to the pages folder (bench/get-corpus prints it)");
    return;
  }
  size_t bytes = 0;
  for (const auto& p : pages) bytes += p.size();
  for (auto _ : state) {
    for (const auto& p : pages) {
      auto doc = document::parseDocument(p);
      benchmark::DoNotOptimize(doc.value()->root);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// The pages concatenated into one document, parsed once per iteration; the
// counters give the arena's size and the growth of the process's peak
// resident size while parsing, each per megabyte of input.
void BM_ParseCorpusConcatenated(benchmark::State& state) {
  const auto& pages = corpusPages();
  if (pages.empty()) {
    state.SkipWithError("set SIVO_CORPUS to the pages folder (bench/get-corpus prints it)");
    return;
  }
  std::string all;
  for (const auto& p : pages) all += p;
  size_t arenaBytes = 0;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    auto doc = document::parseDocument(all);
    arenaBytes = doc.value()->arena.reservedBytes();
    benchmark::DoNotOptimize(doc.value()->root);
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  double mb = static_cast<double>(all.size()) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * all.size()));
  state.counters["arena_MiB_per_MB"] = static_cast<double>(arenaBytes) / (1024.0 * 1024.0) / mb;
  state.counters["peak_rss_growth_MiB_per_MB"] =
      static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0 / mb;
  state.counters["input_MiB"] = mb;
}
BENCHMARK(BM_ParseCorpusConcatenated)->Unit(benchmark::kMillisecond)->Iterations(3);

void runShape(benchmark::State& state, const std::string& html) {
  for (auto _ : state) {
    auto doc = document::parseDocument(html);
    benchmark::DoNotOptimize(doc.value()->root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
  state.SetComplexityN(state.range(0));
}

void BM_DeepDivs(benchmark::State& state) { runShape(state, repeat("<div>", state.range(0))); }
void BM_UnclosedB(benchmark::State& state) { runShape(state, repeat("<b>", state.range(0))); }
void BM_NestedTables(benchmark::State& state) { runShape(state, repeat("<table><tr><td>", state.range(0))); }
void BM_Paragraphs(benchmark::State& state) { runShape(state, repeat("<p>a", state.range(0))); }
void BM_Attributes(benchmark::State& state) {
  std::string html = "<div";
  for (int64_t i = 0; i < state.range(0); ++i) html += " a" + std::to_string(i) + "=v";
  html += ">x";
  runShape(state, html);
}
// Misnested formatting inside deep blocks: each "</b>" runs the adoption
// agency algorithm.
void BM_MisnestedFormatting(benchmark::State& state) {
  runShape(state, repeat("<div><b><p></b>", state.range(0)));
}
// Deep ordinary elements, then as many end tags that match nothing.
void BM_UnmatchedEndTags(benchmark::State& state) {
  runShape(state, repeat("<span>", state.range(0)) + repeat("</x>", state.range(0)));
}
void BM_LargeText(benchmark::State& state) {
  std::string html = "<p>" + std::string(static_cast<size_t>(state.range(0)), 'a');
  runShape(state, html);
}

#define SHAPE(name)                   \
  BENCHMARK(name)                     \
      ->RangeMultiplier(10)           \
      ->Range(10000, 1000000)         \
      ->Unit(benchmark::kMillisecond) \
      ->Complexity(benchmark::oN)
SHAPE(BM_DeepDivs);
SHAPE(BM_UnclosedB);
SHAPE(BM_NestedTables);
SHAPE(BM_Paragraphs);
SHAPE(BM_Attributes);
SHAPE(BM_MisnestedFormatting);
SHAPE(BM_UnmatchedEndTags);
BENCHMARK(BM_LargeText)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
