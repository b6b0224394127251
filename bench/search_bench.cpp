// A Search as the explorer takes it: the first 100 entries (a screen and a
// half) and the whole answer, from the tree alone and from its index, for
// the selectors that made typing wait on large pages. The page is the file
// named by SIVO_BENCH_DOC; without it, the generated tree of large_tree.hpp.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/parse.hpp"
#include "large_tree.hpp"
#include "selector/document_index.hpp"
#include "selector/search.hpp"

namespace {

struct Page {
  std::string text;
  std::unique_ptr<document::Document> parsed;
  const document::DocNode* root = nullptr;
  std::unique_ptr<const selector::DocumentIndex> index;
};

const Page& page() {
  static const std::unique_ptr<Page> loaded = [] {
    auto p = std::make_unique<Page>();
    const char* path = std::getenv("SIVO_BENCH_DOC");
    if (path != nullptr && *path != '\0') {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      p->text = s.str();
      auto parsed = document::parseDocument(p->text);
      if (parsed) p->parsed = std::move(parsed.value());
    }
    p->root = p->parsed != nullptr ? p->parsed->root : bench::largeDocument().root;
    p->index = selector::DocumentIndex::build(*p->root);
    return p;
  }();
  return *loaded;
}

// Takes `want` entries (all of them for 0) of `selector`.
void runSearch(benchmark::State& state, const std::string& selector, bool indexed, size_t want) {
  const Page& p = page();
  size_t entries = 0;
  for (auto _ : state) {
    selector::Search search(p.root, selector, indexed ? p.index.get() : nullptr);
    std::vector<selector::Entry> out;
    if (want != 0) {
      search.advance(out, want);
    } else {
      while (!search.advance(out, 4096)) {
      }
    }
    entries = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
}

const bool registered = [] {
  for (const char* selector : {"body *:not(div)", ":contains(privacy)", "li:nth-child(2n+1)", "a::text", "*",
                               "div ~ p", "zzz", "div:has(> p)", "a"}) {
    for (bool indexed : {false, true}) {
      const std::string where = indexed ? "/index" : "/walk";
      const std::string s = selector;
      benchmark::RegisterBenchmark(("First100/" + s + where).c_str(), [s, indexed](benchmark::State& st) {
        runSearch(st, s, indexed, 100);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Whole/" + s + where).c_str(), [s, indexed](benchmark::State& st) {
        runSearch(st, s, indexed, 0);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
