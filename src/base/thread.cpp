/*
 * Starts a thread and turns the std::system_error thrown on failure into a returned Error.
 */
#include "base/thread.hpp"

#include <system_error>
#include <utility>

#include "base/format_message.hpp"

namespace base {

Result<std::thread> startThread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    // std::thread reports the error number pthread_create returned.
    Error cause = systemError(e.code().value());
    Error wrapped = wrapError("cannot start a thread: %w", {cause});
    // wrapError keeps only the message, so the error number is copied over separately.
    wrapped.systemError = cause.systemError;
    return wrapped;
  }
}

}  // namespace base
