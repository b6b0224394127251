// serializeNode throughput: the outer HTML of the "html" element of a
// generated page, and of each real page when SIVO_CORPUS names their folder
// (bench/get-corpus).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/parse.hpp"
#include "document/serialize.hpp"

namespace {

// Generates or loads pages, parses them all up front, then times document::serializeNode alone
// over the resulting trees. Page texts go into a Docs, parseAll turns them into documents, and
// runSerialize writes every document once per iteration. samplePage mixes entities, quotes,
// attributes, a comment, a void element and a script, so that both escaped and raw text are
// written; it checks the size before adding a card, so the result runs somewhat past
// `targetBytes`.
std::string samplePage(size_t targetBytes) {
  std::string page = "<!DOCTYPE html><html><head><title>Sample &amp; page</title></head><body>\n";
  for (int i = 0; page.size() < targetBytes; ++i) {
    std::string n = std::to_string(i);
    page += "<div class=\"card\" data-id=\"" + n + "\"><h2>Item " + n +
            " &mdash; \"quoted\" headline</h2><p>Lorem ipsum dolor sit amet, consectetur adipiscing "
            "elit &amp; more text that's long enough to matter.<a href=\"/p?id=" +
            n + "&amp;x=1\">more</a></p><!-- c --><br><script>if (a < b) f('&');</script></div>\n";
  }
  return page + "</body></html>";
}

// The documents parsed once; each iteration writes their "html" elements.
struct Docs {
  std::vector<std::string> texts;
  std::vector<std::unique_ptr<document::Document>> docs;
  // Size of the source texts, not of the HTML written; the reported rate is based on it.
  size_t bytes = 0;
};

void parseAll(Docs& d) {
  for (const std::string& t : d.texts) {
    auto doc = document::parseDocument(t);
    // A page that fails to parse adds no document, so `docs` can be shorter than `texts` and their
    // indexes need not agree.
    if (doc.has_value()) d.docs.push_back(std::move(doc).value());
    d.bytes += t.size();
  }
}

void runSerialize(benchmark::State& state, const Docs& d) {
  size_t out = 0;
  for (auto _ : state) {
    for (const auto& doc : d.docs) {
      // In the generated page the doctype comes first under the root and html last, which is why
      // lastChild() picks the element.
      auto r = document::serializeNode(*doc->root->lastChild());
      if (r.has_value()) out += r.value().size();
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.bytes));
}

void BM_SerializeGenerated(benchmark::State& state) {
  Docs d;
  d.texts.push_back(samplePage(4 << 20));
  parseAll(d);
  runSerialize(state, d);
}
BENCHMARK(BM_SerializeGenerated)->Unit(benchmark::kMillisecond);

void BM_SerializeCorpus(benchmark::State& state) {
  namespace fs = std::filesystem;
  Docs d;
  const char* dir = std::getenv("SIVO_CORPUS");
  if (dir != nullptr && fs::is_directory(dir)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    // Directory order is unspecified; sorting makes each run visit the pages in the same order.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      d.texts.push_back(ss.str());
    }
  }
  // Reached when the variable is unset, does not name a folder, or the folder holds no regular
  // files.
  if (d.texts.empty()) {
    state.SkipWithError("set SIVO_CORPUS to the pages folder (bench/get-corpus prints it)");
    return;
  }
  parseAll(d);
  runSerialize(state, d);
}
BENCHMARK(BM_SerializeCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
