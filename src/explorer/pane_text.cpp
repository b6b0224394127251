/*
 * Cuts a text into pieces at line feeds by storing only their end offsets, so that a piece is a
 * view between two neighbouring offsets.
 */
#include "explorer/pane_text.hpp"

#include <cstring>

namespace explorer {

// owned_ is declared before text_, so it already holds its bytes when the view is set to them.
WholeText::WholeText(std::string owned, std::string_view text, size_t pieceBytes)
    : owned_(std::move(owned)), text_(owned_.empty() ? text : std::string_view(owned_)) {
  if (pieceBytes == 0) pieceBytes = 1;
  const size_t n = text_.size();
  size_t from = 0;
  while (from < n) {
    size_t end = n;
    if (n - from > pieceBytes) {
      // The search starts at the last byte of the wanted size: with 4 bytes, "ab\ncd\nef" is cut
      // into 6 and 2 bytes. Without a further line feed, the rest stays whole.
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

std::string_view WholeText::piece(size_t i, std::string&) const {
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
