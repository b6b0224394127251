#pragma once
// WorkBudget: the work a search does, counted in small units, and its looks
// at the stop flag. Every loop of a search that can run long (a walk, the
// candidates of a list, a climb up the ancestors or along the siblings, the
// facts worked out on first need) spends from it, so that a stop is seen
// after a bounded amount of work wherever the search is.

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace selector {

class WorkBudget {
 public:
  // Units of work between two looks at the stop flag. A unit is a node
  // visited, a candidate tried or a sibling or ancestor stepped over (a few
  // to a few dozen nanoseconds), or a few hundred bytes of text read; so a
  // look comes every few tens of microseconds.
  static constexpr uint64_t kLookEvery = 4096;

  // Starts a step of the search that watches `stop` (may be null: never
  // stopped), and looks at it at once.
  void begin(const std::atomic<bool>* stop) {
    stop_ = stop;
    stopped_ = false;
    look();
  }

  // Spends `units` of work. Returns false once a stop has been seen in this
  // step: the caller then gives up what it was doing, keeping nothing it
  // worked out since it last spent (what it kept before stays valid).
  bool spend(uint64_t units = 1) {
    work_ += units;
    if (work_ >= nextLook_) look();
    return !stopped_;
  }

  // Whether a stop has been seen in this step.
  bool stopped() const { return stopped_; }
  // The units spent so far.
  uint64_t work() const { return work_; }
  // For tests: called with the units spent each time the flag is looked at.
  void setHook(std::function<void(uint64_t)> hook) { hook_ = std::move(hook); }

 private:
  void look() {
    nextLook_ = work_ + kLookEvery;
    if (hook_) hook_(work_);
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) stopped_ = true;
  }

  const std::atomic<bool>* stop_ = nullptr;
  bool stopped_ = false;
  uint64_t work_ = 0;
  uint64_t nextLook_ = kLookEvery;
  std::function<void(uint64_t)> hook_;
};

// Units of work for reading `bytes` bytes of text.
constexpr uint64_t textUnits(size_t bytes) { return 1 + bytes / 256; }

}  // namespace selector
