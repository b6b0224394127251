#include "document/arena.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace document {
namespace {

// Blocks of any size, objects and bytes interleaved, are all writable and
// keep what was written: a block sized by a large request must not leave the
// next one starting off a page boundary.
TEST(ArenaTest, LargeRequestsOfAnySize) {
  const size_t sizes[] = {144000, 65537, 200001, (size_t{3} << 20) + 5, 24 * 6000, 1, 100000};
  Arena arena;
  std::vector<std::pair<char*, size_t>> blocks;
  for (size_t round = 0; round < 2; ++round) {
    for (size_t size : sizes) {
      for (size_t align : {size_t{1}, kArenaAlign}) {
        char* p = static_cast<char*>(arena.allocate(size, align));
        std::memset(p, static_cast<int>(blocks.size() & 0x7f), size);
        blocks.emplace_back(p, size);
      }
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    auto [p, size] = blocks[i];
    EXPECT_EQ(p[0], static_cast<char>(i & 0x7f)) << i;
    EXPECT_EQ(p[size - 1], static_cast<char>(i & 0x7f)) << i;
  }
}

}  // namespace
}  // namespace document
