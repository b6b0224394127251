#include "base/text_buffer.hpp"

#include "base/ascii.hpp"
#include "base/big_memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace base {

namespace {

// A watched read asks for at most this much at a time.
constexpr size_t kWatchedReadPiece = size_t{4} << 20;

}  // namespace

TextBuffer::TextBuffer(std::string_view text) {
  reserve(text.size());
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  size_ = text.size();
}

namespace {

// Releases a buffer of `capacity` bytes, mapped or from malloc.
void release(char* data, size_t capacity) {
  // Capacity alone tells how the block was obtained, so capacity_ must match what was really
  // allocated or mapped.
  if (capacity >= kBigBlock) {
    unmapBig(data, capacity);
  } else {
    std::free(data);
  }
}

}  // namespace

TextBuffer::~TextBuffer() { release(data_, capacity_); }

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this != &other) {
    release(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void TextBuffer::reserve(size_t capacity, size_t expected) {
  if (capacity <= capacity_ && data_ != nullptr) return;
  if (capacity == 0) capacity = 1;
  // Large buffers are mapped in huge pages and grown in place where possible.
  if (capacity >= kBigBlock) {
    capacity = bigRoundUp(capacity);
    if (capacity_ >= kBigBlock) {
      data_ = static_cast<char*>(remapBig(data_, capacity_, capacity));
    } else {
      char* p = static_cast<char*>(mapBig(capacity, expected));
      if (size_ > 0) std::memcpy(p, data_, size_);
      std::free(data_);
      data_ = p;
    }
    capacity_ = capacity;
    return;
  }
  void* p = std::realloc(data_, capacity);
  if (p == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
}

void TextBuffer::append(std::string_view text) {
  if (size_ + text.size() > capacity_) {
    // Appending 5000 bytes to an empty buffer starts at 4096 and doubles to 8192.
    size_t cap = capacity_ < 4096 ? 4096 : capacity_;
    while (cap < size_ + text.size()) cap *= 2;
    reserve(cap);
  }
  if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

Result<void> TextBuffer::readAll(int fd, size_t sizeHint, const ReadWatch* watch) {
  // With the size known, the buffer's last, partly filled huge page is left
  // in small pages.
  if (sizeHint > 0) {
    reserve(size_ + sizeHint + 1, size_ + sizeHint);
  } else {
    reserve(size_ + 64 * 1024);
  }
  const size_t start = size_;
  if (watch != nullptr && watch->total != nullptr && sizeHint > 0) {
    watch->total->store(sizeHint, std::memory_order_relaxed);
  }
  // A watched read goes in pieces, so that its progress can be seen.
  const size_t piece = watch != nullptr ? kWatchedReadPiece : ~size_t{0};
  for (;;) {
    if (size_ == capacity_) reserve(capacity_ * 2);
    if (watch != nullptr && watch->stop != nullptr && !watch->stop->waitReadable(fd)) {
      return systemError(ECANCELED);
    }
    ssize_t n = ::read(fd, data_ + size_, std::min(capacity_ - size_, piece));
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError(errno);
    }
    if (n == 0) return {};
    size_ += static_cast<size_t>(n);
    if (watch != nullptr && watch->received != nullptr) {
      watch->received->store(size_ - start, std::memory_order_relaxed);
    }
  }
}

}  // namespace base
