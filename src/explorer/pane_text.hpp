#pragma once
// PaneText: the text a ResultPane shows, handed over as a list of pieces that
// are produced on demand. A large query result is then written only as far
// as the view needs it, while the pane still shows exactly the concatenation
// of all pieces.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace explorer {

class PaneText {
 public:
  virtual ~PaneText() = default;

  // The number of pieces; 0 for an empty text.
  virtual size_t pieceCount() const = 0;

  // Piece `i` (below pieceCount()), tabs not yet expanded. Every piece but the
  // last ends with a line feed, so no line end and no line crosses two
  // pieces. The result either points into this object, valid as long as it
  // lives, or into `scratch`, whose content the call may replace.
  virtual std::string_view piece(size_t i, std::string& scratch) const = 0;
};

// A text given whole, cut into pieces of about `pieceBytes` bytes at line
// feeds (a line longer than that stays one piece).
class WholeText final : public PaneText {
 public:
  // Keeps its own copy of `text`.
  static std::shared_ptr<const WholeText> copyOf(std::string_view text, size_t pieceBytes = kPieceBytes);
  // Refers to `text`, which must outlive the result (DocumentText does).
  static std::shared_ptr<const WholeText> viewOf(std::string_view text, size_t pieceBytes = kPieceBytes);

  // Not copyable: the view may point into the object's own copy.
  WholeText(const WholeText&) = delete;
  WholeText& operator=(const WholeText&) = delete;

  size_t pieceCount() const override { return ends_.size(); }
  std::string_view piece(size_t i, std::string& scratch) const override;

  static constexpr size_t kPieceBytes = 64 * 1024;

 private:
  WholeText(std::string owned, std::string_view text, size_t pieceBytes);

  std::string owned_;
  std::string_view text_;
  // The end offset of each piece.
  std::vector<size_t> ends_;
};

// The whole text of `text`, its pieces concatenated (tabs not expanded).
std::string wholeTextOf(const PaneText& text);

}  // namespace explorer
