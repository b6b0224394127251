#include "document/arena.hpp"

#include <sys/mman.h>

#include <cstdint>

#include "base/big_memory.hpp"

namespace document {

namespace {

// The smallest range worth trying when the full one cannot be reserved
// (for instance under a limit on the address space).
constexpr size_t kMinRange = size_t{64} << 20;

}  // namespace

Arena::~Arena() {
  if (mapped_ != nullptr) munmap(mapped_, range_ + base::kBigBlock);
}

void* Arena::allocateSlow(Run& run, size_t size) {
  if (base_ == nullptr) {
    // Address space only: nothing is committed or counted until a block is
    // opened for writing. The range starts on a huge-page boundary.
    // Under a limit on the address space the range takes half of the
    // largest piece that fits, so that the rest of the program (threads'
    // stacks, the output) still finds room.
    bool limited = false;
    for (size_t range = kArenaRange; range >= kMinRange; range /= 2) {
      void* p =
          mmap(nullptr, range + base::kBigBlock, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) {
        limited = true;
        continue;
      }
      if (limited && range / 2 >= kMinRange) {
        munmap(p, range + base::kBigBlock);
        limited = false;
        continue;
      }
      mapped_ = static_cast<char*>(p);
      auto at = reinterpret_cast<uintptr_t>(p);
      base_ = mapped_ + (base::bigRoundUp(at) - at);
      range_ = range;
      break;
    }
    if (base_ == nullptr) throw std::bad_alloc();
  }
  size_t block = run.next;
  if (run.next < kMaxBlock) run.next *= 2;
  // A block sized by the request is rounded up to whole blocks of the first
  // size, so that every block starts on a page boundary, as mprotect needs.
  if (block < size) block = (size + kFirstBlock - 1) & ~(kFirstBlock - 1);
  size_t start = frontier_;
  if (block >= base::kBigBlock) {
    // Large blocks start on a huge-page boundary and fill whole huge pages.
    block = base::bigRoundUp(block);
    start = base::bigRoundUp(start);
  }
  if (start > range_ || block > range_ - start) throw std::bad_alloc();
  char* p = base_ + start;
  if (mprotect(p, block, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
  if (block >= base::kBigBlock) madvise(p, block, MADV_HUGEPAGE);
  frontier_ = start + block;
  committed_ += block;
  run.cur = p + size;
  run.end = p + block;
  return p;
}

}  // namespace document
