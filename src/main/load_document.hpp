#pragma once
// loadDocument: where the document comes from.

#include <memory>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/text_buffer.hpp"
#include "document/dom.hpp"
#include "main/io.hpp"

namespace cli {

// Sources of this many bytes or more are always literal text.
inline constexpr size_t kSourceThreshold = 10000;

// The loaded DocumentText and, when the source was literal text, the tree of
// the test parse, which the caller may use instead of parsing again.
struct LoadedDocument {
  base::TextBuffer text;
  std::unique_ptr<document::Document> parsed;
};

// Loads the document: standard input when it is not a terminal, else the
// first of `args`; a short source is fetched when it is a web address, read
// when it names an existing file, and otherwise (and always when long) taken
// as literal text. Errors carry the messages the user sees after
// "Failed to load html: ".
base::Result<LoadedDocument> loadDocument(std::span<const std::string_view> args, const Io& io);

}  // namespace cli
