// Hostile documents through the whole pipe: parse, run a selector, write the
// outer HTML of the html element. Each shape is 10^6 units deep (or wide);
// a case that gives a wrong answer stops with an error instead of a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "document/parse.hpp"
#include "document/serialize.hpp"
#include "repeat_text.hpp"
#include "selector/search.hpp"

namespace {

// Total size of a shape: a benchmark whose repeated text opens several elements repeats it fewer
// times. A table, row and cell come with an implied tbody, so 250,000 repeats of that text make
// 1,000,000 elements.
constexpr int64_t kUnits = 1000000;

// Depth of the deepest node below `root`, counted without recursion.
int64_t maxDepth(const document::DocNode* root) {
  // Depth relative to root, which itself counts as 0. Every step to a first child adds one, and
  // the callback takes one off for each level left on the way back up, so both have to stay in
  // step.
  int64_t depth = 0;
  int64_t best = 0;
  for (const document::DocNode* n = root; n != nullptr;) {
    if (n->firstChild() != nullptr) {
      n = n->firstChild();
      best = ++depth > best ? depth : best;
      continue;
    }
    // A leaf has no way down, so the walk goes on after it; null, once nothing is left below root,
    // ends the loop.
    n = document::nextAfterSubtree(n, root, [&](const document::DocNode*) { --depth; });
  }
  return best;
}

// The caller builds html before the timed loop starts, so making the text costs no measured time.
// minMatches is a floor, not the exact count expected.
void runPipe(benchmark::State& state, const std::string& html, std::string_view selectorText, size_t minMatches) {
  for (auto _ : state) {
    auto doc = document::parseDocument(html);
    if (!doc) {
      // The library requires the loop to be left once a run is marked as skipped, hence the return
      // after each error.
      state.SkipWithError("parse failed");
      return;
    }
    const document::DocNode* root = doc.value()->root;
    auto found = selector::queryDocument(root, selectorText);
    if (found.size() < minMatches) {
      state.SkipWithError("too few matches");
      return;
    }
    auto out = document::serializeNode(*root->lastChild());
    if (!out || out.value().size() < html.size() / 4) {
      state.SkipWithError("serializing failed");
      return;
    }
    state.counters["depth"] = static_cast<double>(maxDepth(root));
    state.counters["matches"] = static_cast<double>(found.size());
    benchmark::DoNotOptimize(out.value().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

// Every div but the outermost lies inside a div with a div child, so 999,999 must match.
void BM_HostileDivs(benchmark::State& state) {
  runPipe(state, repeat("<div>", kUnits), "div:haschild(div) div", kUnits - 1);
}
void BM_HostileUnclosedB(benchmark::State& state) {
  runPipe(state, repeat("<b>", kUnits), "b:not(:has(i))", kUnits);
}
// The outermost table sits in the body rather than in a cell, which leaves 249,999 matches.
void BM_HostileTables(benchmark::State& state) {
  runPipe(state, repeat("<table><tr><td>", kUnits / 4), "td:nth-child(1) > table", kUnits / 4 - 1);
}
void BM_HostileSvg(benchmark::State& state) {
  runPipe(state, repeat("<svg>", kUnits), "svg svg:only-child", kUnits - 1);
}
// The only text is the single x that repeat() appends, so one match is all that can be demanded.
void BM_HostileSelectOption(benchmark::State& state) {
  runPipe(state, repeat("<select><option>", kUnits / 2), "option:contains(x)", 1);
}
// An optgroup start tag closes the option and optgroup still open, so this shape is wide rather
// than deep.
void BM_HostileOptgroups(benchmark::State& state) {
  runPipe(state, "<select>" + repeat("<optgroup><option>", kUnits / 2), "optgroup ~ optgroup", 1);
}
void BM_HostileTemplates(benchmark::State& state) {
  runPipe(state, repeat("<template><p>", kUnits / 2), "template > p > template", kUnits / 2 - 1);
}
// A template start tag inside MathML ends tree construction at once.
void BM_HostileMathTemplate(benchmark::State& state) {
  runPipe(state, repeat("<math><mi>", kUnits / 2) + repeat("<template>", kUnits / 2), "mi", 1);
}
void BM_HostileAttributes(benchmark::State& state) {
  std::string html = "<div";
  // Names run from a0 to a999999. The selector asks for the first and the last on one div, and its
  // literal number must follow kUnits when that changes.
  for (int64_t i = 0; i < kUnits; ++i) html += " a" + std::to_string(i) + "=v";
  html += ">x";
  runPipe(state, html, "[a999999=v][a0]", 1);
}
void BM_HostileRepeatedAttribute(benchmark::State& state) {
  runPipe(state, "<div" + repeat(" a=1", kUnits, ">x"), "[a='1']", 1);
}

#define HOSTILE(name) BENCHMARK(name)->Iterations(1)->Unit(benchmark::kMillisecond)
HOSTILE(BM_HostileDivs);
HOSTILE(BM_HostileUnclosedB);
HOSTILE(BM_HostileTables);
HOSTILE(BM_HostileSvg);
HOSTILE(BM_HostileSelectOption);
HOSTILE(BM_HostileOptgroups);
HOSTILE(BM_HostileTemplates);
HOSTILE(BM_HostileMathTemplate);
HOSTILE(BM_HostileAttributes);
HOSTILE(BM_HostileRepeatedAttribute);

}  // namespace
