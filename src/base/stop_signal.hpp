#pragma once
// StopSignal: a request, made once by one thread, that another thread's
// long work end early. Loops look at the flag now and then; a thread that
// blocks in poll() on a descriptor adds fd() to it and wakes as soon as the
// stop is asked for.

#include <atomic>

#include "base/fd.hpp"

namespace base {

class StopSignal {
 public:
  // Not yet set. When no descriptor can be made (no file descriptors left),
  // fd() is -1 and waiters must poll with a short timeout instead.
  StopSignal();
  // Not copyable or movable: waiters hold its address and its descriptor.
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Sets the flag and makes fd() readable. Idempotent; any thread.
  void set();
  // Whether set() has been called.
  bool isSet() const { return set_.load(std::memory_order_acquire); }
  // The flag itself, for code that takes a plain std::atomic<bool>.
  const std::atomic<bool>& flag() const { return set_; }
  // Readable once set() has been called; -1 when there is none.
  int fd() const { return fd_.get(); }

  // Waits until `fd` is readable or the stop is asked for; true when `fd`
  // is readable (or poll failed on it, so that reading it reports the
  // error), false when stopped.
  bool waitReadable(int fd) const;

 private:
  std::atomic<bool> set_{false};
  UniqueFd fd_;
};

}  // namespace base
