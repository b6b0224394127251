#pragma once
// PaneText: the text a ResultPane shows, handed over as a list of pieces that
// are produced on demand, each in steps. A large query result is then
// written only as far as the view needs it, even inside one huge piece,
// while the pane still shows exactly the concatenation of all pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace explorer {

// Where the writing of one piece stands: the number of its bytes before
// this point, and the text's own state for going on from here. A mark of
// all zeros is the piece's start.
struct PieceMark {
  uint64_t offset = 0;
  std::array<uint64_t, 4> state{};
};

class PaneText {
 public:
  virtual ~PaneText() = default;

  // The number of pieces known now; 0 for an empty text. While the text is
  // not complete the count may grow (its owner then tells the pane), and
  // the pieces known keep their text.
  virtual size_t pieceCount() const = 0;

  // Whether every piece is known: the count will not grow any more. True
  // for a text given whole.
  virtual bool complete() const { return true; }

  // Appends the bytes of piece `i` (below pieceCount()) from `mark` on to
  // `out` until at least `atLeast` of them have been appended or the piece
  // ends, and moves `mark` past them; it may also return sooner, having
  // appended fewer, after a bounded step of other work. Returns whether the
  // piece has ended at `mark` (then further calls append nothing). Writing
  // from a mark that an earlier call left gives the same bytes again, so a
  // reader may keep marks and go back to them. Tabs are not expanded. Every
  // piece but the last ends with a line feed, so no line end and no line
  // crosses two pieces.
  virtual bool write(size_t i, PieceMark& mark, std::string& out, size_t atLeast) const = 0;

  // Piece `i` whole: a view into this object, valid as long as it lives, or
  // into `scratch`, whose content the call replaces.
  virtual std::string_view piece(size_t i, std::string& scratch) const;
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
  bool write(size_t i, PieceMark& mark, std::string& out, size_t atLeast) const override;
  std::string_view piece(size_t i, std::string& scratch) const override;

  static constexpr size_t kPieceBytes = 64 * 1024;

 private:
  WholeText(std::string owned, std::string_view text, size_t pieceBytes);
  std::string_view pieceView(size_t i) const;

  std::string owned_;
  std::string_view text_;
  // The end offset of each piece.
  std::vector<size_t> ends_;
};

// Appends `text` from `mark`'s offset on to `out`: `atLeast` bytes of it
// (at least one), or all that is left when that is less, and moves the
// offset past them. Returns whether the text is all written. For pieces, or
// parts of pieces, that stand whole in memory.
bool writeFromMark(std::string_view text, PieceMark& mark, std::string& out, size_t atLeast);

// The whole text of `text`, its pieces concatenated (tabs not expanded).
std::string wholeTextOf(const PaneText& text);

}  // namespace explorer
