/*
 * Cuts a text in memory into pieces at line feeds and hands out their bytes, whole as views or
 * stepwise from a mark. The constructor stores only each piece's end offset; pieceView takes the
 * start from the end before it, and both write and piece read through it.
 */
#include "explorer/pane_text.hpp"

#include <algorithm>
#include <cstring>

namespace explorer {

// owned_ is declared before text_, so it is already filled when text_ is pointed at it.
WholeText::WholeText(std::string owned, std::string_view text, size_t pieceBytes)
    : owned_(std::move(owned)), text_(owned_.empty() ? text : std::string_view(owned_)) {
  if (pieceBytes == 0) pieceBytes = 1;
  const size_t n = text_.size();
  size_t from = 0;
  while (from < n) {
    size_t end = n;
    if (n - from > pieceBytes) {
      // The search starts at the piece's pieceBytes-th byte: with pieceBytes 4, nine bytes with
      // line feeds at offsets 2 and 7 give ends 8 and 9.
      const void* lf = std::memchr(text_.data() + from + pieceBytes - 1, '\n', n - from - pieceBytes + 1);
      if (lf != nullptr) end = static_cast<size_t>(static_cast<const char*>(lf) - text_.data()) + 1;
    }
    ends_.push_back(end);
    from = end;
  }
}

std::shared_ptr<const WholeText> WholeText::copyOf(std::string_view text, size_t pieceBytes) {
  return std::shared_ptr<const WholeText>(new WholeText(std::string(text), text, pieceBytes));
}

std::shared_ptr<const WholeText> WholeText::viewOf(std::string_view text, size_t pieceBytes) {
  return std::shared_ptr<const WholeText>(new WholeText(std::string(), text, pieceBytes));
}

std::string_view PaneText::piece(size_t i, std::string& scratch) const {
  scratch.clear();
  PieceMark mark;
  // One write may stop short of the piece's end even when asked for SIZE_MAX bytes.
  while (!write(i, mark, scratch, SIZE_MAX)) {
  }
  return scratch;
}

bool writeFromMark(std::string_view text, PieceMark& mark, std::string& out, size_t atLeast) {
  const size_t from = std::min(static_cast<size_t>(mark.offset), text.size());
  // A request for 0 bytes still takes one, so repeated calls reach the end.
  const size_t n = std::min(text.size() - from, std::max<size_t>(atLeast, 1));
  out.append(text.substr(from, n));
  mark.offset = from + n;
  return mark.offset >= text.size();
}

bool WholeText::write(size_t i, PieceMark& mark, std::string& out, size_t atLeast) const {
  return writeFromMark(pieceView(i), mark, out, atLeast);
}

std::string_view WholeText::piece(size_t i, std::string&) const { return pieceView(i); }

std::string_view WholeText::pieceView(size_t i) const {
  const size_t begin = i == 0 ? 0 : ends_[i - 1];
  return text_.substr(begin, ends_[i] - begin);
}

std::string wholeTextOf(const PaneText& text) {
  std::string out;
  std::string scratch;
  for (size_t i = 0; i < text.pieceCount(); ++i) out.append(text.piece(i, scratch));
  return out;
}

}  // namespace explorer
