#include "selector/search.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "document/parse.hpp"

namespace selector {
namespace {

// A search taken in steps of every size gives exactly queryItems' entries,
// in order, and says it has ended only after the last one.
TEST(Search, StepsGiveQueryItemsEntries) {
  const std::string html = "<p id=a>one <b>two</b></p><p class=x>three</p><a href=h>four</a><p>five</p>";
  auto doc = document::parseDocument(html);
  ASSERT_TRUE(doc);
  const document::DocNode* root = doc.value()->root;
  for (const char* text : {"p", "p, a::attr(href)", "::text", "body *", "zzz", "p:("}) {
    const QueryItems items = queryItems(root, std::string_view(text));
    for (size_t step = 1; step <= 4; ++step) {
      Search search(root, text);
      std::vector<Entry> got;
      bool ended = false;
      for (int guard = 0; !ended && guard < 100; ++guard) {
        const size_t before = got.size();
        ended = search.advance(got, step);
        if (!ended) {
          EXPECT_EQ(got.size() - before, step) << text;
        }
      }
      ASSERT_TRUE(ended) << text;
      ASSERT_EQ(got.size(), items.size()) << text;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].node, items.nodes[i]) << text << " entry " << i;
        EXPECT_EQ(got[i].part, items.part(i)) << text << " entry " << i;
      }
      EXPECT_TRUE(search.advance(got, step));
      EXPECT_EQ(got.size(), items.size());
    }
  }
}

// A stop already set keeps the search from starting; cleared, it goes on.
TEST(Search, StopIsHonoured) {
  auto doc = document::parseDocument("<p>a</p><p>b</p>");
  ASSERT_TRUE(doc);
  Search search(doc.value()->root, "p");
  std::atomic<bool> stop{true};
  std::vector<Entry> got;
  EXPECT_FALSE(search.advance(got, 10, &stop));
  EXPECT_TRUE(got.empty());
  stop = false;
  EXPECT_TRUE(search.advance(got, 10, &stop));
  EXPECT_EQ(got.size(), 2u);
}

}  // namespace
}  // namespace selector
