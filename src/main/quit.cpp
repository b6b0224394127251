/*
 * Ends the process through _Exit, so static destructors, atexit handlers and stdio flushing do not
 * run.
 */
#include "main/quit.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "main/io.hpp"

namespace cli {

void quit(std::string_view message, int status) {
  if (!message.empty()) {
    std::string line(message);
    line += '\n';
    writeIgnoringErrors(STDOUT_FILENO, line);
  }
  std::_Exit(status);
}

}  // namespace cli
