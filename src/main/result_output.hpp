#pragma once
// ResultOutput: pipe mode's one way out. Every piece of the result goes
// through it to standard output; the first write that fails ends the
// writing, and a reader that has gone away is told apart from a failure.

#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace cli {

class ResultOutput {
 public:
  // Writes to the descriptor `fd`, which the caller keeps open.
  explicit ResultOutput(int fd) : fd_(fd) {}

  // Writes all of `piece`, unless an earlier write failed. Returns whether
  // the output still takes text: false once a write has failed.
  bool write(std::string_view piece);

  // The failed write that ended the output, unless the reader had gone away
  // (EPIPE: it wanted no more, which is no failure).
  std::optional<base::Error> failure() const;

 private:
  int fd_;
  std::optional<base::Error> error_;
};

}  // namespace cli
