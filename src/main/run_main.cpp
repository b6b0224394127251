#include "main/run_main.hpp"

#include <cerrno>
#include <csignal>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/fd.hpp"
#include "base/format_message.hpp"
#include "base/text_buffer.hpp"
#include "document/parse.hpp"
#include "main/load_document.hpp"
#include "main/options.hpp"
#include "main/process_search.hpp"
#include "main/quit.hpp"
#include "main/run_explorer.hpp"
#include "net/fetch_page.hpp"

namespace cli {

namespace {

// Pipe mode writes its result in pieces of about this size: large enough
// that writing costs few system calls, small enough to stay in cache.
constexpr size_t kPipeChunk = size_t{256} << 10;

// The cause given when memory runs out.
constexpr const char* kOutOfMemory = "out of memory";

// Runs one stage of the program; memory running out in it becomes its error
// (what the stage had allocated is given back on the way out).
template <typename T, typename Stage>
base::Result<T> outOfMemoryAsError(Stage&& stage) {
  try {
    return stage();
  } catch (const std::bad_alloc&) {
    return base::Error{kOutOfMemory};
  }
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

  base::Result<LoadedDocument> loaded =
      outOfMemoryAsError<LoadedDocument>([&] { return loadDocument(opts.positionals, io); });
  if (!loaded) {
    writeIgnoringErrors(io.out, base::formatMessage("Failed to load html: %+v\n", {loaded.error()}));
    return 1;
  }
  LoadedDocument& doc = loaded.value();
  if (!doc.parsed) {
    base::Result<std::unique_ptr<document::Document>> parsed =
        outOfMemoryAsError<std::unique_ptr<document::Document>>(
            [&] { return document::parseDocument(doc.text.view()); });
    if (!parsed) {
      writeIgnoringErrors(io.out, base::formatMessage("Unable to parse document %+v\n", {parsed.error()}));
      return 1;
    }
    doc.parsed = std::move(parsed.value());
  }

  // Memory running out while querying or writing ends the run with one
  // line on standard error; the explorer has given the terminal back by then.
  const std::string queryOutOfMemory = base::formatMessage("Failed to run query: %s\n", {kOutOfMemory});
  if (outIsTerminal(io)) {
    base::Result<void> explored = base::Error{""};
    try {
      explored = runExplorer(doc.text.view(), doc.parsed->root);
    } catch (const std::bad_alloc&) {
      writeIgnoringErrors(io.err, queryOutOfMemory);
      return 1;
    }
    if (!explored) {
      writeIgnoringErrors(io.err, explored.error().message + "\n");
      return 2;
    }
    return 0;
  }

  // Pipe mode: the result text goes out in pieces as it is made, so a
  // large result is neither held whole nor copied as it grows.
  std::optional<base::Error> writeError;
  auto write = [&](std::string_view piece) {
    if (!writeError) {
      if (base::Result<void> r = base::writeAll(io.out, piece); !r) writeError = r.error();
    }
    return !writeError;
  };
  try {
    std::string text;
    text.reserve(kPipeChunk + kPipeChunk / 2);
    streamSearch(opts.query, doc.parsed->root, text, kPipeChunk, [&](std::string& piece) {
      bool ok = write(piece);
      piece.clear();
      return ok;
    });
    text += '\n';
    write(text);
  } catch (const std::bad_alloc&) {
    writeIgnoringErrors(io.err, queryOutOfMemory);
    return 1;
  }
  // A reader that has gone away (EPIPE) wanted no more: that is no failure.
  if (!writeError || writeError->systemError == EPIPE) return 0;
  writeIgnoringErrors(io.err, base::formatMessage("Failed to write results: %v\n", {*writeError}));
  return 1;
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
