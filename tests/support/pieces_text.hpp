#pragma once
// A pane text made of given pieces, for the result pane's tests: written in
// steps of the size asked for, and able to grow as a search's answer does.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "explorer/pane_text.hpp"

namespace testing_support {

class PiecesText final : public explorer::PaneText {
 public:
  // A complete text of `pieces` (each but the last ending in a line feed).
  explicit PiecesText(std::vector<std::string> pieces) : pieces_(std::move(pieces)), count_(pieces_.size()) {}
  // A text of `pieces` of which the first `count` are known, not complete.
  PiecesText(std::vector<std::string> pieces, size_t count)
      : pieces_(std::move(pieces)), count_(count), complete_(false) {}

  // Makes the first `count` pieces known and, when `complete`, the text
  // complete.
  void grow(size_t count, bool complete) {
    count_ = std::max(count_, std::min(count, pieces_.size()));
    complete_ = complete_ || complete;
  }

  size_t pieceCount() const override { return count_; }
  bool complete() const override { return complete_; }
  bool write(size_t i, explorer::PieceMark& mark, std::string& out, size_t atLeast) const override {
    ++writes;
    return explorer::writeFromMark(pieces_[i], mark, out, atLeast);
  }

  // The number of write calls so far: whether, and how much, was written.
  mutable size_t writes = 0;

 private:
  std::vector<std::string> pieces_;
  size_t count_;
  bool complete_ = true;
};

// `text` cut into pieces after the line feeds that `cutHere` picks (called
// once for each line feed, in order).
template <typename Pick>
std::vector<std::string> cutAtLineFeeds(const std::string& text, Pick cutHere) {
  std::vector<std::string> pieces;
  std::string current;
  for (char c : text) {
    current += c;
    if (c == '\n' && cutHere()) {
      pieces.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) pieces.push_back(current);
  return pieces;
}

}  // namespace testing_support
