// Matching over a large generated tree (large_tree.hpp), so that the
// figures are the matcher's alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "document/dom.hpp"
#include "large_tree.hpp"
#include "selector/search.hpp"

namespace {

using bench::largeDocument;

// Fetching the tree before the loop keeps its construction, done by whichever benchmark runs
// first, out of the timing.
void BM_Query(benchmark::State& state, std::string_view selector) {
  const document::Document& doc = largeDocument();
  size_t count = 0;
  for (auto _ : state) {
    auto found = selector::queryDocument(doc.root, selector);
    count = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = static_cast<double>(count);
}

BENCHMARK_CAPTURE(BM_Query, tag, std::string_view("a"))->Unit(benchmark::kMillisecond);
// Among a post's element children the paragraphs are second and third, so the odd positions select
// only the third: 80,000 matches.
BENCHMARK_CAPTURE(BM_Query, nth, std::string_view("div p:nth-child(2n+1)"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, contains, std::string_view(":contains(\"privacy\")"))->Unit(benchmark::kMillisecond);
// Matches the first list item of every third post.
BENCHMARK_CAPTURE(BM_Query, has, std::string_view("li:has(a[href^=\"http\"])"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, matches, std::string_view("p:matches(Privacy)"))->Unit(benchmark::kMillisecond);
// Only the html element carries a lang attribute, so each b has to inherit its language from
// there.
BENCHMARK_CAPTURE(BM_Query, lang, std::string_view(":lang(en) b"))->Unit(benchmark::kMillisecond);
// The ul directly follows the second paragraph, so each post yields the link of its third item.
BENCHMARK_CAPTURE(BM_Query, siblings, std::string_view("h2 ~ p + ul > li:last-child a"))
    ->Unit(benchmark::kMillisecond);
// The tree has no section element, so this measures a search that finds nothing.
BENCHMARK_CAPTURE(BM_Query, descendantMiss, std::string_view("section div p"))->Unit(benchmark::kMillisecond);

// Selectors that take text and attribute values: the matching plus the walk
// that puts the values of all alternatives in document order.
void BM_Items(benchmark::State& state, std::string_view selector) {
  const document::Document& doc = largeDocument();
  size_t count = 0;
  for (auto _ : state) {
    selector::QueryItems items = selector::queryItems(doc.root, selector);
    count = items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["entries"] = static_cast<double>(count);
}

// Three links per post give 240,000 values.
BENCHMARK_CAPTURE(BM_Items, attr, std::string_view("a::attr(href)"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Items, text, std::string_view("p::text"))->Unit(benchmark::kMillisecond);
// The space extends the match to text deeper under the div, such as the link text inside ul, li
// and a.
BENCHMARK_CAPTURE(BM_Items, deepText, std::string_view("div ::text"))->Unit(benchmark::kMillisecond);
// Every post has results for all three alternatives, so headings, texts and attribute values must
// be interleaved post by post instead of being listed one alternative after another.
BENCHMARK_CAPTURE(BM_Items, mixed, std::string_view("h2, p::text, a::attr(href)"))->Unit(benchmark::kMillisecond);

}  // namespace
