#include "main/background_index.hpp"

#include <gtest/gtest.h>

#include <string>

#include "document/parse.hpp"

namespace cli {
namespace {

TEST(BackgroundIndex, BecomesReadyWithTheDocumentsLists) {
  auto doc = document::parseDocument("<p class=a>one</p><p>two</p>").value();
  BackgroundIndex index(doc->root);
  index.wait();
  ASSERT_NE(index.get(), nullptr);
  EXPECT_EQ(&index.get()->root(), doc->root);
  EXPECT_EQ(index.get()->byTag(document::TagId::P, "p").size(), 2u);
  EXPECT_EQ(index.get()->byClass("a").size(), 1u);
}

TEST(BackgroundIndex, NoTreeNoIndex) {
  BackgroundIndex index(nullptr);
  index.wait();
  EXPECT_EQ(index.get(), nullptr);
}

// Ending the explorer while a large document is being indexed does not wait
// for the whole build, and leaves nothing running.
TEST(BackgroundIndex, StopsWhenDestroyedEarly) {
  std::string markup;
  for (int i = 0; i < 200000; ++i) markup += "<div class=x><a href=y>z</a></div>";
  auto doc = document::parseDocument(markup).value();
  for (int i = 0; i < 5; ++i) BackgroundIndex index(doc->root);
}

}  // namespace
}  // namespace cli
