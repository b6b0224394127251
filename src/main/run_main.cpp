#include "main/run_main.hpp"

#include <string>
#include <vector>

#include "base/format_message.hpp"
#include "document/parse.hpp"
#include "main/load_document.hpp"
#include "main/options.hpp"
#include "main/process_search.hpp"
#include "main/quit.hpp"
#include "main/run_explorer.hpp"
#include "net/fetch_page.hpp"

namespace cli {

namespace {

// Pipe mode writes its result in pieces of about this size.
constexpr size_t kPipeChunk = size_t{1} << 20;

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
    case OptionOutcome::Help:
      writeIgnoringErrors(io.err, usageText(program));
      return 0;
    case OptionOutcome::Fail:
      writeIgnoringErrors(io.err, opts.message + "\n" + usageText(program));
      return 2;
    case OptionOutcome::Run:
      break;
  }

  base::Result<LoadedDocument> loaded = loadDocument(opts.positionals, io);
  if (!loaded) {
    writeIgnoringErrors(io.out, base::formatMessage("Failed to load html: %+v\n", {loaded.error()}));
    return 1;
  }
  LoadedDocument& doc = loaded.value();
  if (!doc.parsed) {
    base::Result<std::unique_ptr<document::Document>> parsed = document::parseDocument(doc.text.view());
    if (!parsed) {
      writeIgnoringErrors(io.out, base::formatMessage("Unable to parse document %+v\n", {parsed.error()}));
      return 1;
    }
    doc.parsed = std::move(parsed.value());
  }

  if (outIsTerminal(io)) {
    base::Result<void> explored = runExplorer(doc.text.view(), doc.parsed->root);
    if (!explored) {
      writeIgnoringErrors(io.err, explored.error().message + "\n");
      return 2;
    }
    return 0;
  }

  // Pipe mode: the result text goes out in pieces as it is made, so a
  // large result is neither held whole nor copied as it grows.
  std::string text;
  streamSearch(opts.query, doc.parsed->root, text, kPipeChunk, [&](std::string& piece) {
    writeIgnoringErrors(io.out, piece);
    piece.clear();
  });
  text += '\n';
  writeIgnoringErrors(io.out, text);
  return 0;
}

int runMainFromProcess(int argc, char** argv) {
  net::HttpGlobal http;
  std::vector<std::string_view> args(argv, argv + argc);
  int status = runMain(args, Io{});
  quit("", status);
}

}  // namespace cli
