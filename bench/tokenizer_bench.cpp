// Tokenizer throughput over a generated page shaped like a real one (nested
// blocks with class and data attributes, links, text with references,
// inline scripts and styles, comments) and, when SIVO_CORPUS names the
// folder of real pages (bench/get-corpus), over those pages.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/tokenizer.hpp"

namespace {

// Returns a page of at least targetBytes. The size is tested only before each card, so the result
// overshoots by up to one card, perhaps a script, and the closing tags.
std::string samplePage(size_t targetBytes) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Sample &amp; page</title>\n<style>body { margin: 0 } .a > .b { color: red }</style>\n"
      "<script>var x = 1 < 2 && \"</div>\"; function f() { return x; }</script></head>\n<body>\n";
  // The class repeats after 17 cards, while data-id and id differ on each one: card 20 has class
  // card-3 and id item20.
  for (int i = 0; page.size() < targetBytes; ++i) {
    page += "<div class=\"card card-" + std::to_string(i % 17) + "\" data-id=\"" + std::to_string(i) +
            "\" id=item" + std::to_string(i) + ">\n  <h2 class=\"title\">Item " + std::to_string(i) +
            " &mdash; headline</h2>\n  <p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
            "sed do eiusmod tempor incididunt ut labore et dolore magna aliqua &copy; 2024. "
            "<a href=\"/path/to/page?id=" +
            std::to_string(i) +
            "&amp;ref=home\" rel=\"nofollow\">Read "
            "more</a> about it.</p>\n  <!-- card " +
            std::to_string(i) +
            " -->\n  <ul><li>One</li>"
            "<li>Two &lt; three</li><li><img src=\"/img/" +
            std::to_string(i) +
            ".png\" alt=\"\"></li></ul>\n"
            "</div>\n";
    // True at i = 0 too, so a page with any card has this script; its "<" and "<p>" are script
    // text, not tags.
    if (i % 50 == 0)
      page += "<script type=\"text/javascript\">if (a < b) { document.write('<p>x</p>'); }</script>\n";
  }
  page += "</body></html>\n";
  return page;
}

// The arena lives for one call, so its setup and release count in the measured time. The returned
// count leaves out EndOfInput and gives DoNotOptimize a result that depends on the whole loop.
size_t tokenize(const std::string& page) {
  document::Arena arena;
  document::TokenStream ts(page, arena);
  size_t tokens = 0;
  for (;;) {
    document::Token t = ts.next();
    if (t.kind == document::TokenKind::EndOfInput) break;
    ++tokens;
  }
  return tokens;
}

void BM_Tokenize(benchmark::State& state) {
  // 4 << 20 is 4 MiB. The page is built before the timed loop, so generating it is not measured.
  std::string page = samplePage(4 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(tokenize(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_TokenizeCorpus(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::vector<std::string> pages;
  const char* dir = std::getenv("SIVO_CORPUS");
  if (dir != nullptr && fs::is_directory(dir)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    // directory_iterator gives no fixed order; sorting keeps the order of pages the same between
    // runs.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      pages.push_back(ss.str());
    }
  }
  // Also reached when the folder holds no regular files. The return keeps the timed loop from
  // running after the error.
  if (pages.empty()) {
    state.SkipWithError("set SIVO_CORPUS to the pages folder (bench/get-corpus prints it)");
    return;
  }
  size_t bytes = 0;
  for (const auto& p : pages) bytes += p.size();
  // One iteration tokenizes the whole corpus, which is why bytes sums all pages.
  for (auto _ : state) {
    for (const auto& p : pages) benchmark::DoNotOptimize(tokenize(p));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TokenizeCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
