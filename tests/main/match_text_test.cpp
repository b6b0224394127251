#include "main/match_text.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/parse.hpp"
#include "main/process_search.hpp"
#include "selector/search.hpp"

namespace cli {
namespace {

// Piece `i` of `text` read in steps of random sizes; now and then a copy of
// the mark is taken and the same step written again from it, which must
// give the same bytes.
std::string pieceInSteps(const MatchText& text, size_t i, std::mt19937& rng) {
  static constexpr size_t kSizes[] = {0, 1, 3, 10, 100, 5000, 100000};
  explorer::PieceMark mark;
  std::string out;
  for (int calls = 0; calls < 1000000; ++calls) {
    const size_t atLeast = kSizes[rng() % std::size(kSizes)];
    if (rng() % 4 == 0) {
      explorer::PieceMark again = mark;
      std::string first;
      std::string second;
      const bool endedFirst = text.write(i, mark, first, atLeast);
      const bool endedSecond = text.write(i, again, second, atLeast);
      if (first != second || endedFirst != endedSecond || mark.offset != again.offset) return "marks differ";
      out += first;
      if (endedFirst) return out;
    } else {
      const size_t before = out.size();
      const bool ended = text.write(i, mark, out, atLeast);
      if (mark.offset != out.size()) return "offset is not the bytes written";
      if (ended) return out;
      // A run of 64 KiB of a text or value, escaped: at most five times that.
      if (out.size() - before > atLeast + 5 * 65536 + 100) return "a step wrote far more than asked";
    }
  }
  return "no end";
}

std::string bigPage() {
  std::string page = "<div id=top title='a&amp;b'>";
  for (int i = 0; i < 3000; ++i)
    page += "<p class=c" + std::to_string(i % 7) + ">item " + std::to_string(i) + " &amp; more</p>\n";
  page += "<textarea>\n" + std::string(150000, 'x') + "</textarea><a href='" + std::string(100000, '&') +
          "'>l</a></div>";
  return page;
}

// Every piece, read in steps, is what pipe mode writes for its entry, and
// the pieces together are pipe mode's text.
TEST(MatchText, PiecesInStepsAreWhatPipeModeWrites) {
  const std::string big = bigPage();
  struct Case {
    std::string html;
    const char* selector;
  };
  const Case cases[] = {
      {big, "*"},
      {big, "div, p:nth-child(250), textarea"},
      {big, "p::text, a::attr(href), div::attr(title)"},
      {"<svg><input>t</input></svg><p>ok</p>" + big, "svg, p:first-child, div, input"},
      {"<svg><input>t</input></svg><p>ok</p>", "svg, svg ::text, p::text"},
      {"<p>a<plaintext>b<svg><input>x</input>", "p, plaintext, body"},
      {"<pre>\n\nx</pre><p title=''></p>", "pre, p::attr(title), pre::text"},
  };
  std::mt19937 rng(4242);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    auto doc = document::parseDocument(c.html);
    ASSERT_TRUE(doc.has_value());
    const SearchResult whole = processSearch(c.selector, doc.value()->root);
    selector::QueryItems items = selector::queryItems(doc.value()->root, c.selector);
    ASSERT_EQ(items.size(), whole.count);
    const selector::QueryItems copy = items;
    const MatchText text(std::move(items));
    EXPECT_TRUE(text.complete());
    ASSERT_EQ(text.pieceCount(), whole.count);
    std::string joined;
    for (size_t i = 0; i < text.pieceCount(); ++i) {
      std::string expected;
      appendEntry(selector::Entry{copy.nodes[i], copy.part(i)}, i, expected);
      const std::string piece = pieceInSteps(text, i, rng);
      ASSERT_EQ(piece, expected) << "entry " << i;
      joined += piece;
    }
    EXPECT_EQ(joined, whole.text);
    EXPECT_EQ(explorer::wholeTextOf(text), whole.text);
  }
}

// The first rows of an entry as large as the document need only their own
// bytes written.
TEST(MatchText, FirstBytesOfAHugeEntryWriteLittle) {
  std::string page;
  for (int i = 0; i < 40000; ++i) page += "<div><p>line " + std::to_string(i) + "</p></div>\n";
  auto doc = document::parseDocument(page);
  ASSERT_TRUE(doc.has_value());
  for (bool voidWithChildren : {false, true}) {
    SCOPED_TRACE(voidWithChildren);
    std::string html = page;
    if (voidWithChildren) html += "<svg><input>x</input></svg>";
    auto parsed = document::parseDocument(html);
    ASSERT_TRUE(parsed.has_value());
    const MatchText text(selector::queryItems(parsed.value()->root, "body"));
    explorer::PieceMark mark;
    std::string out;
    // Where an entry may fail, looking the tree through first takes a few
    // calls without output; in a document without such an element the
    // first call writes.
    bool ended = false;
    int calls = 0;
    for (; out.size() < 1000 && !ended && calls < 100000; ++calls) ended = text.write(0, mark, out, 1000);
    if (voidWithChildren) {
      EXPECT_TRUE(ended);
      EXPECT_GT(calls, 1);
      EXPECT_EQ(out, "error on result 0: html: void element <input> has child nodes \n");
    } else {
      EXPECT_FALSE(ended);
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(out.substr(0, 14), "<body><div><p>");
      EXPECT_LT(out.size(), 1100u);
    }
  }
}

// The producer appends from its own thread and hands counts over through a
// queue; the reader reads only below the count it was handed, without a
// lock, and the entries it reads stay where they were.
TEST(EntryStore, OneProducerAndAReaderWithHandedCounts) {
  auto store = std::make_shared<EntryStore>();
  std::vector<document::DocNode> nodes;
  constexpr size_t kEntries = 300000;
  std::mutex m;
  std::condition_variable cv;
  std::deque<size_t> counts;
  std::thread producer([&] {
    std::vector<selector::Entry> batch;
    size_t next = 0;
    std::mt19937 rng(3);
    while (next < kEntries) {
      batch.clear();
      const size_t n = std::min<size_t>(1 + rng() % 5000, kEntries - next);
      for (size_t k = 0; k < n; ++k, ++next) {
        batch.push_back(selector::Entry{reinterpret_cast<const document::DocNode*>(next * 8 + 8),
                                        static_cast<uint32_t>(next)});
      }
      store->append(batch);
      {
        std::lock_guard lock(m);
        counts.push_back(store->size());
      }
      cv.notify_one();
    }
  });
  size_t seen = 0;
  const selector::Entry* first = nullptr;
  while (seen < kEntries) {
    size_t count;
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return !counts.empty(); });
      count = counts.front();
      counts.pop_front();
    }
    for (; seen < count; ++seen) {
      const selector::Entry& e = (*store)[seen];
      ASSERT_EQ(e.part, seen);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(e.node), seen * 8 + 8);
    }
    if (first == nullptr) first = &(*store)[0];
    ASSERT_EQ(&(*store)[0], first);
  }
  producer.join();
  EXPECT_EQ(store->size(), kEntries);
}

// A growing answer has the pieces it was told of; the pane sees it complete
// only once the last count is handed over.
TEST(MatchText, GrowsAsCountsAreHandedOver) {
  auto doc = document::parseDocument("<p>a</p><p>b</p><p>c</p>");
  ASSERT_TRUE(doc.has_value());
  const selector::QueryItems items = selector::queryItems(doc.value()->root, "p");
  auto store = std::make_shared<EntryStore>();
  MatchText text(store, doc.value()->root);
  EXPECT_EQ(text.pieceCount(), 0u);
  EXPECT_FALSE(text.complete());
  std::vector<selector::Entry> entries;
  for (size_t i = 0; i < items.size(); ++i) entries.push_back(selector::Entry{items.nodes[i], items.part(i)});
  store->append(std::span(entries).first(2));
  text.grow(2, false);
  EXPECT_EQ(text.pieceCount(), 2u);
  EXPECT_FALSE(text.complete());
  EXPECT_EQ(explorer::wholeTextOf(text), "<p>a</p>\n<p>b</p>\n");
  store->append(std::span(entries).subspan(2));
  text.grow(3, true);
  EXPECT_EQ(text.pieceCount(), 3u);
  EXPECT_TRUE(text.complete());
  EXPECT_EQ(explorer::wholeTextOf(text), "<p>a</p>\n<p>b</p>\n<p>c</p>\n");
}

}  // namespace
}  // namespace cli
