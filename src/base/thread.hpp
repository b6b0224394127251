#pragma once
// Starting a thread as a step that can fail, like any other: a system that
// refuses a new thread gives an error value, never an exception.

#include <functional>
#include <thread>

#include "base/error.hpp"

namespace base {

// Starts a thread running `body`. When the system cannot start one (too many
// threads or processes, or no address space left for its stack) nothing runs
// and the result is the error "cannot start a thread: REASON", with the
// system's reason ("resource temporarily unavailable") and its error number.
Result<std::thread> startThread(std::function<void()> body);

}  // namespace base
