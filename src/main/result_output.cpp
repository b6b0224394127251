/*
 * Keeps the first write error and answers later writes with false, without touching the
 * descriptor, so callers can stop producing text.
 */
#include "main/result_output.hpp"

#include <cerrno>

#include "base/fd.hpp"

namespace cli {

bool ResultOutput::write(std::string_view piece) {
  if (error_) return false;
  if (base::Result<void> r = base::writeAll(fd_, piece); !r) error_ = r.error();
  return !error_;
}

std::optional<base::Error> ResultOutput::failure() const {
  if (error_ && error_->systemError == EPIPE) return std::nullopt;
  return error_;
}

}  // namespace cli
