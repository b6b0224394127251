#pragma once
// An owned byte buffer for large texts (the loaded document), filled without
// zeroing and grown without copying where the system allows.

#include <atomic>
#include <cstddef>
#include <string_view>

#include "base/error.hpp"
#include "base/stop_signal.hpp"

namespace base {

// What a caller may watch of a long read: how far it has come, and a stop
// that ends it early.
struct ReadWatch {
  // Set to the bytes read so far as the read goes on (may be null).
  std::atomic<size_t>* received = nullptr;
  // Set to the size expected in all, once it is known (may be null).
  std::atomic<size_t>* total = nullptr;
  // When set, the read ends with the system error ECANCELED (may be null).
  const StopSignal* stop = nullptr;
};

class TextBuffer {
 public:
  TextBuffer() = default;
  explicit TextBuffer(std::string_view text);
  ~TextBuffer();
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  // Not copyable: documents can be gigabytes.
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  std::string_view view() const { return {data_, size_}; }
  size_t size() const { return size_; }

  // Appends `text`, growing the buffer geometrically.
  void append(std::string_view text);

  // Reads `fd` to its end, appending to the buffer. `sizeHint` (0 if
  // unknown) sizes the first allocation. On failure returns the system's
  // reason ("is a directory"), lower-cased as the system's messages are read.
  // With `watch`, reports the bytes read and ends early when its stop is
  // set (the error then carries ECANCELED); the reads go in pieces of a few
  // megabytes so that progress is seen.
  Result<void> readAll(int fd, size_t sizeHint, const ReadWatch* watch = nullptr);

 private:
  // Makes room for `capacity` bytes, of which about `expected` are to be
  // filled (huge pages are used only for whole huge pages of those).
  void reserve(size_t capacity, size_t expected = ~size_t{0});

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace base
