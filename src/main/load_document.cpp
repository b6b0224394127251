/*
 * Turns standard input or the first argument into text, then tests short text in a fixed order:
 * web address, existing path, literal HTML. A fetched or read body replaces the text and leaves
 * `parsed` null, which makes runMain parse it; literal text keeps the tree of its test parse. Text
 * from standard input goes through the same tests, so piping in a path or an address loads what it
 * names.
 */
#include "main/load_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fd.hpp"
#include "base/format_message.hpp"
#include "document/parse.hpp"
#include "main/is_url.hpp"
#include "net/fetch_page.hpp"

namespace cli {

namespace {

// Reads the existing object at `path` whole.
base::Result<base::TextBuffer> readFile(const std::string& path, const struct stat& st) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    base::Error cause{base::formatMessage("open %s: %s", {path, base::errnoText(errno)})};
    return base::wrapError("Unable to open file %q: %v", {path, cause});
  }
  base::TextBuffer text;
  // st_size is the content length only for a regular file, so anything else passes 0.
  size_t hint = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  base::Result<void> r = text.readAll(fd.get(), hint);
  if (!r) {
    base::Error cause{base::formatMessage("read %s: %s", {path, r.error().message})};
    return base::wrapError("Unable to read file %q: %v", {path, cause});
  }
  return text;
}

}  // namespace

base::Result<LoadedDocument> loadDocument(std::span<const std::string_view> args, const Io& io) {
  LoadedDocument loaded;
  if (inIsTerminal(io)) {
    if (args.empty()) return base::Error{"Enter a file or url to search"};
    loaded.text = base::TextBuffer(args[0]);
  } else {
    struct stat st;
    size_t hint = 0;
    if (::fstat(io.in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      hint = static_cast<size_t>(st.st_size);
    }
    base::Result<void> r = loaded.text.readAll(io.in, hint);
    if (!r) return base::Error{base::formatMessage("read /dev/stdin: %s", {r.error().message})};
  }

  std::string_view source = loaded.text.view();
  if (source.size() < kSourceThreshold) {
    if (isUrl(source)) {
      base::Result<base::TextBuffer> body = net::fetchPage(source);
      if (!body) return body.error();
      // `source` still views the old text, so it must not be used once this assignment has run.
      loaded.text = std::move(body.value());
      return loaded;
    }
    // A path cannot hold a NUL byte: such a source is literal text.
    if (source.find('\0') == std::string_view::npos) {
      std::string path(source);
      struct stat st;
      // Any stat failure, such as ENOENT or ENAMETOOLONG, falls through to literal text; a
      // directory passes here and then fails in readFile.
      if (::stat(path.c_str(), &st) == 0) {
        base::Result<base::TextBuffer> file = readFile(path, st);
        if (!file) return file.error();
        loaded.text = std::move(file.value());
        return loaded;
      }
    }
  }

  // Literal text: parsed once as a test; the tree is kept for the caller.
  base::Result<std::unique_ptr<document::Document>> parsed = document::parseDocument(source);
  if (!parsed) {
    return base::wrapError("unable to load document from %q", {source.substr(0, 100)});
  }
  loaded.parsed = std::move(parsed.value());
  return loaded;
}

}  // namespace cli
