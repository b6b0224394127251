#pragma once
// A monotonic arena: memory is taken from large chunks and released all at
// once when the arena is destroyed. Nodes and strings of one parsed document
// live here; nothing is freed one by one.

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/big_memory.hpp"

namespace document {

class Arena {
 public:
  Arena() = default;
  ~Arena() {
    for (const Chunk& c : chunks_) freeChunk(c);
  }
  // Not copyable or movable: pointers into the arena would dangle.
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Returns `bytes` bytes aligned to `align` (a power of two, at most 16),
  // valid until the arena is destroyed. Throws std::bad_alloc when memory runs out.
  void* allocate(size_t bytes, size_t align = alignof(std::max_align_t)) {
    size_t p = (used_ + (align - 1)) & ~(align - 1);
    if (p + bytes > cap_) return allocateSlow(bytes, align);
    used_ = p + bytes;
    return cur_ + p;
  }

  // Copies `s` into the arena and returns a view of the copy.
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // Constructs a T in the arena. T must be trivially destructible: no
  // destructor ever runs for arena objects.
  template <typename T, typename... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  // An uninitialised array of n trivially destructible T.
  template <typename T>
  T* makeArray(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
  }

  // Total bytes of the chunks held.
  size_t reservedBytes() const { return reserved_; }

 private:
  void* allocateSlow(size_t bytes, size_t align) {
    size_t size = next_;
    if (next_ < kMaxChunk) next_ *= 2;
    if (size < bytes + align) size = bytes + align;
    // Large chunks come straight from the system in huge pages.
    if (size >= base::kBigBlock) size = base::bigRoundUp(size);
    char* block = size >= base::kBigBlock ? static_cast<char*>(base::mapBig(size)) : new char[size];
    chunks_.push_back({block, size});
    reserved_ += size;
    cur_ = block;
    cap_ = size;
    used_ = 0;
    return allocate(bytes, align);
  }

  static constexpr size_t kFirstChunk = 64 * 1024;
  static constexpr size_t kMaxChunk = 16 * 1024 * 1024;

  struct Chunk {
    char* data;
    size_t size;
  };

  static void freeChunk(const Chunk& c) {
    if (c.size >= base::kBigBlock) {
      base::unmapBig(c.data, c.size);
    } else {
      delete[] c.data;
    }
  }

  std::vector<Chunk> chunks_;
  char* cur_ = nullptr;
  size_t cap_ = 0;
  size_t used_ = 0;
  size_t next_ = kFirstChunk;
  size_t reserved_ = 0;
};

}  // namespace document
