#include "main/run_main.hpp"

#include <csignal>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/format_message.hpp"
#include "main/failures.hpp"
#include "main/load_document.hpp"
#include "main/options.hpp"
#include "main/process_search.hpp"
#include "main/quit.hpp"
#include "main/result_output.hpp"
#include "main/run_explorer.hpp"
#include "net/fetch_page.hpp"

namespace cli {

namespace {

// Pipe mode writes its result in pieces of about this size: large enough
// that writing costs few system calls, small enough to stay in cache.
constexpr size_t kPipeChunk = size_t{256} << 10;

// Pipe mode, on one thread: load, parse, query once and write the entries as
// they are made.
int runPipeMode(const Options& opts, const Io& io) {
  base::Result<LoadedDocument> loaded = loadDocument(opts.positionals, io);
  if (!loaded) {
    writeIgnoringErrors(io.out, loadFailureMessage(loaded.error()) + "\n");
    return 1;
  }
  base::Result<std::unique_ptr<document::Document>> parsed = parseLoaded(loaded.value());
  if (!parsed) {
    writeIgnoringErrors(io.out, parsed.error().message + "\n");
    return 1;
  }

  // The result text goes out in pieces as it is made, so a large result is
  // neither held whole nor copied as it grows.
  ResultOutput output(io.out);
  try {
    std::string text;
    text.reserve(kPipeChunk + kPipeChunk / 2);
    streamSearch(opts.query, parsed.value()->root, text, kPipeChunk, [&](std::string& piece) {
      const bool more = output.write(piece);
      piece.clear();
      return more;
    });
    text += '\n';
    output.write(text);
  } catch (const std::bad_alloc&) {
    writeIgnoringErrors(io.err, queryOutOfMemoryMessage());
    return 1;
  }
  if (std::optional<base::Error> failed = output.failure()) {
    writeIgnoringErrors(io.err, base::formatMessage("Failed to write results: %v\n", {*failed}));
    return 1;
  }
  return 0;
}

}  // namespace

int runMain(std::span<const std::string_view> args, const Io& io) {
  // A process started without even an invocation name is refused.
  if (args.empty()) {
    writeIgnoringErrors(io.err, "sivo: no program name in the argument list\n");
    return 2;
  }
  std::string_view program = args[0];
  Options opts = parseOptions(args.subspan(1));
  switch (opts.outcome) {
    case OptionOutcome::Help: writeIgnoringErrors(io.err, usageText(program)); return 0;
    case OptionOutcome::Fail: writeIgnoringErrors(io.err, opts.message + "\n" + usageText(program)); return 2;
    case OptionOutcome::Run: break;
  }
  return outIsTerminal(io) ? runExplorer(opts.positionals, io) : runPipeMode(opts, io);
}

int runMainFromProcess(int argc, char** argv) {
  // A closed pipe shows up as the write error EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  net::HttpGlobal http;
  std::vector<std::string_view> args(argv, argv + argc);
  int status = runMain(args, Io{});
  quit("", status);
}

}  // namespace cli
