#pragma once
// A monotonic arena: memory is handed out from one range of address space,
// reserved when first needed and released all at once when the arena is
// destroyed. Nodes and strings of one parsed document live here; nothing is
// freed one by one. Because the range is one piece of at most kArenaRange
// bytes, any two objects of an arena lie within that distance of each other,
// which lets the tree link its nodes with 32-bit offsets.

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace document {

// The most address space one arena reserves, and so the most memory one
// document's tree can take.
inline constexpr size_t kArenaRange = size_t{16} << 30;

// Objects (anything aligned beyond one byte) are aligned to this.
inline constexpr size_t kArenaAlign = 8;

class Arena {
 public:
  Arena() = default;
  ~Arena();
  // Not copyable or movable: pointers into the arena would dangle.
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Returns `bytes` bytes aligned to `align` (a power of two, at most
  // kArenaAlign; every align above one gives kArenaAlign), valid until the
  // arena is destroyed. Bytes and objects are taken from two separate runs,
  // so strings do not cost objects their alignment. Throws std::bad_alloc
  // when memory runs out or the arena's range is used up.
  void* allocate(size_t bytes, size_t align = kArenaAlign) {
    Run& run = align == 1 ? bytes_ : objects_;
    size_t size = align == 1 ? bytes : (bytes + (kArenaAlign - 1)) & ~(kArenaAlign - 1);
    if (size > static_cast<size_t>(run.end - run.cur)) return allocateSlow(run, size);
    char* p = run.cur;
    run.cur += size;
    return p;
  }

  // Gives back the end of the latest byte allocation: `block`, of `size`
  // bytes from allocate(size, 1), keeps only its first `used` bytes. Does
  // nothing when something was allocated after it.
  void trim(void* block, size_t size, size_t used) {
    char* end = static_cast<char*>(block) + size;
    if (end == bytes_.cur) bytes_.cur = static_cast<char*>(block) + used;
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
    static_assert(alignof(T) <= kArenaAlign);
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
  }

  // An uninitialised array of n trivially destructible T.
  template <typename T>
  T* makeArray(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= kArenaAlign);
    return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
  }

  // Tells the arena that about `bytes` bytes of objects, or of strings,
  // are coming, so that a large amount starts in blocks of huge pages
  // rather than growing to them through small blocks (each of whose pages
  // costs a fault of its own). Only hints: anything may be allocated.
  void expectObjects(size_t bytes) { expect(objects_, bytes); }
  void expectBytes(size_t bytes) { expect(bytes_, bytes); }

  // Total bytes of the blocks handed to the two runs so far.
  size_t reservedBytes() const { return committed_; }

 private:
  // A run of memory that allocations are cut from, and the size of the
  // block it asks for next.
  struct Run {
    char* cur = nullptr;
    char* end = nullptr;
    size_t next = kFirstBlock;
  };

  void* allocateSlow(Run& run, size_t size);

  static void expect(Run& run, size_t bytes) {
    if (run.cur != nullptr) return;
    size_t block = kFirstBlock;
    while (block < kMaxBlock && block * 2 <= bytes) block *= 2;
    run.next = block;
  }

  static constexpr size_t kFirstBlock = 64 * 1024;
  static constexpr size_t kMaxBlock = 16 * 1024 * 1024;

  Run objects_;
  Run bytes_;
  char* mapped_ = nullptr;  // the mapping that holds the range
  char* base_ = nullptr;    // the reserved range, null until first needed
  size_t range_ = 0;        // its size
  size_t frontier_ = 0;     // offset of the first byte not yet given to a run
  size_t committed_ = 0;    // bytes given to runs
};

}  // namespace document
