#pragma once
// quit: the front end's way to end the process with a message and a status.

#include <string_view>

namespace cli {

// Writes `message` and a line feed to standard output unless the message is
// empty, then ends the process with `status`. Write errors are ignored.
[[noreturn]] void quit(std::string_view message, int status);

}  // namespace cli
