#pragma once
// loadDocument: where the document comes from.

#include <memory>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/text_buffer.hpp"
#include "document/dom.hpp"
#include "document/parse.hpp"
#include "main/io.hpp"

namespace cli {

// Sources of this many bytes or more are always literal text.
inline constexpr size_t kSourceThreshold = 10000;

// The loaded DocumentText, and whether it is the source text itself (not
// fetched, not read from a file).
struct LoadedDocument {
  base::TextBuffer text;
  bool literal = false;
};

// Loads the document: standard input when it is not a terminal, else the
// first of `args`; a short source is fetched when it is a web address, read
// when it names an existing file, and otherwise (and always when long) taken
// as literal text. Errors carry the messages the user sees after
// "Failed to load html: "; memory running out fails with the cause "out of
// memory". With `watch`, the reading or fetching reports its progress there
// and ends early when its stop is set.
base::Result<LoadedDocument> loadDocument(std::span<const std::string_view> args, const Io& io,
                                          const base::ReadWatch* watch = nullptr);

// Parses the loaded document: the one place where the document is parsed.
// A failure's message is the whole line the user sees (on standard output,
// with status 1): for literal text, whose parse is the test of its
// source's classification, "Failed to load html: " and the cause ("out of
// memory", or "unable to load document from %q" with the text's first 100
// bytes); for other text "Unable to parse document %+v". With `watch`, the
// parse reports its progress and can be stopped; a stopped parse fails
// with the system error ECANCELED.
base::Result<std::unique_ptr<document::Document>> parseLoaded(const LoadedDocument& loaded,
                                                              const document::ParseWatch* watch = nullptr);

}  // namespace cli
