#pragma once
// A monotonic arena: memory is taken from large chunks and released all at
// once when the arena is destroyed. Nodes and strings of one parsed document
// live here; nothing is freed one by one.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace document {

class Arena {
 public:
  Arena() = default;
  // Not copyable: pointers into the arena would dangle in the copy.
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&&) = default;
  Arena& operator=(Arena&&) = default;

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
    chunks_.emplace_back(newChunk(size));
    reserved_ += size;
    cur_ = chunks_.back().get();
    cap_ = size;
    used_ = 0;
    return allocate(bytes, align);
  }

  struct FreeChunk {
    void operator()(char* p) const { std::free(p); }
  };

  // A chunk of `size` bytes. Large chunks are aligned to and asked to be
  // backed by huge pages, which saves most of the page faults of filling them.
  static char* newChunk(size_t& size) {
    if (size < kHugePage) {
      void* p = std::malloc(size);
      if (!p) throw std::bad_alloc();
      return static_cast<char*>(p);
    }
    size = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* p = std::aligned_alloc(kHugePage, size);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, size, MADV_HUGEPAGE);
#endif
    return static_cast<char*>(p);
  }

  static constexpr size_t kHugePage = 2 * 1024 * 1024;
  static constexpr size_t kFirstChunk = 64 * 1024;
  static constexpr size_t kMaxChunk = 16 * 1024 * 1024;

  std::vector<std::unique_ptr<char, FreeChunk>> chunks_;
  char* cur_ = nullptr;
  size_t cap_ = 0;
  size_t used_ = 0;
  size_t next_ = kFirstChunk;
  size_t reserved_ = 0;
};

}  // namespace document
