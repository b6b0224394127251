/*
 * Maps, resizes and frees anonymous memory in whole 2 MiB steps; each function rounds the size
 * itself, so callers may pass the unrounded byte count.
 */
#include "base/big_memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <new>

namespace base {

size_t bigRoundUp(size_t bytes) { return (bytes + kBigBlock - 1) & ~(kBigBlock - 1); }

void* mapBig(size_t bytes, size_t hugeUpTo) {
  size_t size = bigRoundUp(bytes);
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Rounds down, so a partly filled last huge page gets no advice: hugeUpTo of 5 MiB in a 6 MiB
  // block advises 4 MiB.
  size_t huge = hugeUpTo < size ? hugeUpTo & ~(kBigBlock - 1) : size;
  if (huge > 0) madvise(p, huge, MADV_HUGEPAGE);
  return p;
}

void* remapBig(void* block, size_t oldBytes, size_t newBytes) {
  size_t oldSize = bigRoundUp(oldBytes);
  size_t newSize = bigRoundUp(newBytes);
  if (oldSize == newSize) return block;
  void* p = mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
  // A failed mremap leaves the old block mapped, and it still belongs to the caller.
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, newSize, MADV_HUGEPAGE);
  return p;
}

void unmapBig(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bigRoundUp(bytes));
}

void shareHeapUnderAddressLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
}

}  // namespace base
