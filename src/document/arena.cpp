#include "document/arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "base/big_memory.hpp"

namespace document {

namespace {

// Under a limit on the address space the range is searched for in steps of
// this size.
constexpr size_t kRangeStep = size_t{16} << 20;

// Maps `range` bytes of address space (and a huge page more, to align the
// start), or returns null.
char* reserve(size_t range) {
  void* p = mmap(nullptr, range + base::kBigBlock, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// The largest range that can be reserved now, in steps of kRangeStep, below
// `tooLarge`; zero when not even one step can.
size_t largestReservable(size_t tooLarge) {
  size_t fits = 0;
  while (tooLarge - fits > kRangeStep) {
    size_t mid = fits + (tooLarge - fits) / 2 / kRangeStep * kRangeStep;
    if (char* p = reserve(mid)) {
      munmap(p, mid + base::kBigBlock);
      fits = mid;
    } else {
      tooLarge = mid;
    }
  }
  return fits;
}

}  // namespace

Arena::~Arena() {
  if (mapped_ != nullptr) munmap(mapped_, range_ + base::kBigBlock);
}

void* Arena::allocateSlow(Run& run, size_t size) {
  if (base_ == nullptr) {
    // Address space only: nothing is committed or counted until a block is
    // opened for writing. The range starts on a huge-page boundary.
    size_t range = kArenaRange;
    char* p = reserve(range);
    if (p == nullptr) {
      // Under a limit on the address space the range is the largest that
      // fits less a quarter of it (at least 64 MiB, at most half), so that
      // the rest of the program (threads' stacks, the output, the explorer's
      // index) still finds room.
      size_t fits = largestReservable(kArenaRange);
      size_t room = std::max(fits / 4, std::min(kRangeStep * 4, fits / 2));
      range = (fits - room) & ~(base::kBigBlock - 1);
      p = range > 0 ? reserve(range) : nullptr;
    }
    if (p != nullptr) {
      mapped_ = p;
      auto at = reinterpret_cast<uintptr_t>(p);
      base_ = mapped_ + (base::bigRoundUp(at) - at);
      range_ = range;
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
