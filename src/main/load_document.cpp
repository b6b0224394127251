/*
 * Turns a source into document text, and that text into a tree. loadDocument runs loadSource,
 * which gets the source from readSource and tries it as a web address, then as an existing path,
 * and last takes it as literal text. The `literal` flag set there travels in LoadedDocument to
 * parseLoaded, which words a parse failure by it. Both entry functions turn std::bad_alloc into an
 * Error, and errors with ECANCELED pass through unwrapped, so a caller can tell a stop from a
 * failure.
 */
#include "main/load_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "base/fd.hpp"
#include "base/format_message.hpp"
#include "main/failures.hpp"
#include "main/is_url.hpp"
#include "net/fetch_page.hpp"

namespace cli {

namespace {

// Reads the existing object at `path` whole.
base::Result<base::TextBuffer> readFile(const std::string& path, const struct stat& st,
                                        const base::ReadWatch* watch) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    base::Error cause{base::formatMessage("open %s: %s", {path, base::errnoText(errno)})};
    return base::wrapError("Unable to open file %q: %v", {path, cause});
  }
  base::TextBuffer text;
  // Only a regular file's st_size gives its content length; anything else is read with a hint of
  // 0.
  size_t hint = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  base::Result<void> r = text.readAll(fd.get(), hint, watch);
  if (!r) {
    // The errors built below carry only a message, so a stop has to leave here to keep its
    // ECANCELED.
    if (r.error().systemError == ECANCELED) return r.error();
    base::Error cause{base::formatMessage("read %s: %s", {path, r.error().message})};
    return base::wrapError("Unable to read file %q: %v", {path, cause});
  }
  return text;
}

// The source: the first argument when standard input is a terminal, else
// all of standard input.
base::Result<base::TextBuffer> readSource(std::span<const std::string_view> args, const Io& io,
                                          const base::ReadWatch* watch) {
  if (inIsTerminal(io)) {
    if (args.empty()) return base::Error{"Enter a file or url to search"};
    return base::TextBuffer(args[0]);
  }
  struct stat st;
  size_t hint = 0;
  // A failing fstat is no error: the hint stays 0 and the read decides.
  if (::fstat(io.in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    hint = static_cast<size_t>(st.st_size);
  }
  base::TextBuffer text;
  base::Result<void> r = text.readAll(io.in, hint, watch);
  if (!r) {
    if (r.error().systemError == ECANCELED) return r.error();
    return base::Error{base::formatMessage("read /dev/stdin: %s", {r.error().message}), r.error().systemError};
  }
  return text;
}

// loadDocument, but for memory running out.
base::Result<LoadedDocument> loadSource(std::span<const std::string_view> args, const Io& io,
                                        const base::ReadWatch* watch) {
  base::Result<base::TextBuffer> source = readSource(args, io, watch);
  if (!source) return source.error();
  LoadedDocument loaded{std::move(source.value())};

  // A view into loaded.text: it must not be used once loaded.text is replaced, so both branches
  // below return right after the assignment.
  std::string_view text = loaded.text.view();
  // Piped input is tested too: 9999 bytes are still tried as address and path, 10000 are not.
  if (text.size() < kSourceThreshold) {
    if (isUrl(text)) {
      base::Result<base::TextBuffer> body = watch != nullptr ? net::fetchPage(text, *watch) : net::fetchPage(text);
      if (!body) return body.error();
      loaded.text = std::move(body.value());
      return loaded;
    }
    // A path cannot hold a NUL byte: such a source is literal text.
    if (text.find('\0') == std::string_view::npos) {
      std::string path(text);
      struct stat st;
      // Whatever exists at the path settles the choice: if reading it then fails, the load fails
      // and does not fall back to literal text.
      if (::stat(path.c_str(), &st) == 0) {
        base::Result<base::TextBuffer> file = readFile(path, st, watch);
        if (!file) return file.error();
        loaded.text = std::move(file.value());
        return loaded;
      }
    }
  }
  loaded.literal = true;
  return loaded;
}

}  // namespace

base::Result<LoadedDocument> loadDocument(std::span<const std::string_view> args, const Io& io,
                                          const base::ReadWatch* watch) {
  try {
    return loadSource(args, io, watch);
  } catch (const std::bad_alloc&) {
    // What the load had allocated is given back on the way out.
    return base::Error{kOutOfMemoryCause};
  }
}

base::Result<std::unique_ptr<document::Document>> parseLoaded(const LoadedDocument& loaded,
                                                              const document::ParseWatch* watch) {
  const std::string_view text = loaded.text.view();
  // A placeholder that lets the result outlive the try block; it remains only when the parse
  // throws, which is why outOfMemory is tested first below.
  base::Result<std::unique_ptr<document::Document>> parsed = base::Error{};
  bool outOfMemory = false;
  try {
    parsed = watch != nullptr ? document::parseDocument(text, *watch) : document::parseDocument(text);
  } catch (const std::bad_alloc&) {
    // What the parse had allocated is given back on the way out.
    outOfMemory = true;
  }
  if (!outOfMemory && parsed) return parsed;
  const base::Error cause = outOfMemory ? base::Error{kOutOfMemoryCause} : parsed.error();
  if (cause.systemError == ECANCELED) return cause;
  if (!loaded.literal) return base::Error{base::formatMessage("Unable to parse document %+v", {cause})};
  // Literal text failing its test parse is a failed load.
  if (outOfMemory) return base::Error{loadFailureMessage(cause)};
  // The parser's own cause is left out here. substr clamps, so a text of 40 bytes is quoted whole.
  return base::Error{
      loadFailureMessage(base::wrapError("unable to load document from %q", {text.substr(0, 100)}))};
}

}  // namespace cli
