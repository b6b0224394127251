#pragma once
// Large memory blocks straight from the system, backed by huge pages where
// the system offers them: touching a gigabyte in 4 KiB pages costs seconds
// of page faults, in 2 MiB pages a small fraction of that.

#include <cstddef>

namespace base {

// Blocks of at least this size are worth mapping directly.
inline constexpr size_t kBigBlock = size_t{2} << 20;

// A zero-filled block of `bytes` bytes (rounded up to 2 MiB). Throws
// std::bad_alloc when the system refuses. Huge pages are asked for over the
// whole block, or only over the whole huge pages of its first `hugeUpTo`
// bytes: a huge page counts whole as soon as one byte of it is touched, so
// the end of a block that will be only partly filled is better left in
// small pages.
void* mapBig(size_t bytes, size_t hugeUpTo = ~size_t{0});

// Grows or shrinks a block from mapBig, keeping its content; may move it.
void* remapBig(void* block, size_t oldBytes, size_t newBytes);

// Returns a block from mapBig to the system.
void unmapBig(void* block, size_t bytes);

// `bytes` rounded up to a whole number of 2 MiB.
size_t bigRoundUp(size_t bytes);

// Under a limit on the address space (RLIMIT_AS), makes every thread that
// allocates share the process's one heap: each further heap the allocator
// would give a new thread reserves 64 MiB of address space, which such a
// limit counts. Call before starting threads; without a limit it does
// nothing.
void shareHeapUnderAddressLimit();

}  // namespace base
