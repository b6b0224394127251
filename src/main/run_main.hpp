#pragma once
// The whole run of the program, callable from tests with pipes as its
// standard streams.

#include <span>
#include <string_view>

#include "main/io.hpp"

namespace cli {

// Runs sivo with `args` (the invocation name first) on the streams of `io`
// and returns the exit status. Writes the usage text and option errors to
// io.err, load failures and the pipe-mode result to io.out.
int runMain(std::span<const std::string_view> args, const Io& io);

// main's body: runs on the process's own streams and ends the process.
[[noreturn]] int runMainFromProcess(int argc, char** argv);

}  // namespace cli
