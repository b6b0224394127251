#pragma once
// PaneRows: where the display rows of one pane text lie at one width, found
// only as far as they are asked for. Each piece is broken into rows once,
// from its start, and cut into segments of whole rows; a segment keeps the
// point from which its bytes can be written again, so a row deep inside a
// huge piece is shown by writing one segment, not the piece up to it. Row
// counts are kept per piece and summed per group of pieces, so the number
// of rows above a piece is found once and then cheaply. Text broken into
// rows is kept only up to a limit and written again when needed.
//
// Every question that may need more than a moment takes a Work budget and
// answers nothing when the budget runs out first; what was found so far is
// kept, so asking again later goes on from there.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cells/wrap.hpp"
#include "explorer/pane_text.hpp"

namespace explorer {

// How much text one call may write or break into rows before it gives up:
// a number of bytes and a time, whichever runs out first.
class Work {
 public:
  // A budget of `bytes` bytes, until `deadline`.
  Work(size_t bytes, std::chrono::steady_clock::time_point deadline);
  // No limit at all.
  static Work unlimited();

  // Whether any budget is left.
  bool left() const { return bytes_ > 0; }
  // Takes `bytes` from the budget (the clock is read every so often).
  void spend(size_t bytes);

 private:
  size_t bytes_;
  std::chrono::steady_clock::time_point deadline_;
  size_t sinceClock_ = 0;
};

// The number of display rows `text` (tabs expanded, whole lines: a line
// feed, or its end, ends each) breaks into at `width` (at least 1): what
// cells::breakLines gives, without its empty row after a final line feed.
// Lines of printable ASCII and lines shorter than the width in bytes are
// counted without looking at their clusters; `rows` is scratch space.
size_t countRows(std::string_view text, int width, bool eastAsian, std::vector<cells::DisplayRow>& rows);

class PaneRows {
 public:
  // Sizes that bound the work and the memory of one index.
  struct Limits {
    // Rows are indexed in segments of about this many bytes.
    size_t segmentBytes = 64 * 1024;
    // A piece is written this many bytes at a time.
    size_t chunkBytes = 16 * 1024;
    // Layouts of pieces out of sight are kept while they take at most this
    // many bytes; each huge piece's layout takes about a thousandth of its
    // text.
    size_t layoutBytes = 16u << 20;
    // Broken segments out of sight are kept while they take at most this
    // many bytes of text and rows.
    size_t keptBytes = 64u << 20;
  };

  // The rows of `text` (not null) at `width` (at least 1), of the pieces it
  // has now. `eastAsian` is the East Asian width setting.
  PaneRows(std::shared_ptr<const PaneText> text, int width, bool eastAsian, const Limits& limits);
  PaneRows(const PaneRows&) = delete;
  PaneRows& operator=(const PaneRows&) = delete;

  const std::shared_ptr<const PaneText>& text() const { return text_; }
  int width() const { return width_; }

  // The pieces covered: those the text had when this was made or last
  // told of growth, and whether that was all of them.
  size_t pieces() const { return pieces_; }
  bool complete() const { return complete_; }
  // Takes in the pieces the text has now.
  void grew();

  // The rows are counted in slots: one per piece, and for a complete text
  // one more at the end, holding the empty last row of a text that ends in
  // a line feed (0 rows otherwise). A piece's own rows never include the
  // empty line after its last line feed.
  size_t slots() const { return pieces_ + (complete_ ? 1 : 0); }

  // Whether slot `slot` has a row `row` (at least 0); nothing when the
  // budget ran out first. Breaks the piece only as far as that row.
  std::optional<bool> hasRow(size_t slot, long row, Work& work);
  // The number of rows of slot `slot`; nothing when the budget ran out.
  std::optional<long> rowsOf(size_t slot, Work& work);
  // The number of rows of the slots before `slot` (at most slots()), as
  // far as the budget goes.
  std::optional<long> rowsBefore(size_t slot, Work& work);
  // The same when it is known without breaking anything.
  std::optional<long> knownRowsBefore(size_t slot) const;
  // The least that number can be, from what is known: a piece not counted
  // has at least one row (all but the last end with a line feed).
  long rowsBeforeAtLeast(size_t slot) const;

  // The text of row `row` of slot `slot`, a row that exists; nothing when
  // the budget ran out first. Valid until the next call on this object.
  std::optional<std::string_view> rowText(size_t slot, long row, Work& work);

  // Forgets the broken text it keeps (the counts stay).
  void dropKept();
  // Brings what is kept back within the limits (between draws).
  void trim();

  // Bytes of broken text and rows kept now.
  size_t keptBytes() const { return keptBytes_; }

 private:
  // A run of whole rows of one piece: from `mark`, the piece's bytes
  // written with tabs expanded and `skip` of them passed over give the
  // segment's `bytes` bytes; `rowsBefore` rows of the piece come before it.
  struct Segment {
    PieceMark mark;
    size_t skip = 0;
    size_t bytes = 0;
    long rowsBefore = 0;
  };
  // One piece broken from its start, as far as `rows` rows.
  struct Layout {
    std::vector<Segment> segments;
    long rows = 0;
    bool done = false;
    bool endsWithLineFeed = false;
    // While not done: where writing stands, the bytes written (tabs
    // expanded) from the start of the segment that is not yet cut, and
    // the marks at which the writes into it began.
    PieceMark mark;
    bool written = false;
    std::string buffer;
    Segment open;
    std::vector<std::pair<size_t, PieceMark>> marks;
    char lastByte = 0;
    // Memory taken, for the limit on kept layouts.
    size_t cost() const;
    // Back to nothing broken, keeping the buffers' room.
    void reset();
    // Frees the room for writing, which a done layout no longer uses.
    void dropRoom();
  };
  // One segment broken into rows, kept while there is room.
  struct Kept {
    std::string text;
    std::vector<cells::DisplayRow> rows;
    std::list<std::pair<size_t, size_t>>::iterator use;
    // Memory taken, for the limit on kept segments.
    size_t cost() const { return text.capacity() + rows.capacity() * sizeof(cells::DisplayRow); }
  };
  // Kept segments by (piece, segment).
  struct PairHash {
    size_t operator()(const std::pair<size_t, size_t>& p) const { return p.first * 1000003u ^ p.second; }
  };
  using KeptMap = std::unordered_map<std::pair<size_t, size_t>, Kept, PairHash>;

  // The layout of `piece` with at least `rows` rows, or done; null when
  // the budget ran out first. Valid until the next call.
  Layout* layoutWith(size_t piece, long rows, Work& work);
  // Writes the next part of `piece` from `mark` and appends it, tabs
  // expanded, to `out`, spending it from `work`; returns whether the piece
  // has ended.
  bool writeStep(size_t piece, PieceMark& mark, std::string& out, Work& work);
  // Writes the next part of `piece` into `layout` and cuts the segments
  // that are complete.
  void extend(size_t piece, Layout& layout, Work& work);
  // Cuts the segments that the bytes in `layout` complete.
  void cutSegments(Layout& layout);
  // Appends the segment [0, cut) of the layout's buffer, of `rows` rows.
  void addSegment(Layout& layout, size_t cut, long rows);
  // Records a finished layout's count.
  void finish(size_t piece, const Layout& layout);
  // Segment `index` of `piece` broken into rows.
  const Kept* keptSegment(size_t piece, size_t index, const Segment& segment, Work& work);
  void trimKept(const Kept* keep);
  // Drops one kept segment.
  void forgetKept(KeptMap::iterator kept);

  // The rows of `piece` and whether it ends with a line feed, once it is
  // broken to its end; countedRows gives the rows or -1.
  std::optional<std::pair<long, bool>> count(size_t piece) const;
  long countedRows(size_t piece) const;
  void setCounted(size_t piece, long rows, bool lineFeed);
  // The rows of the last slot, when known.
  std::optional<long> tailRows() const;
  // Rows of group `group` of pieces when all are counted, or -1.
  std::optional<long> groupRows(size_t group, Work& work);

  static constexpr size_t kGroup = 4096;

  std::shared_ptr<const PaneText> text_;
  int width_;
  bool eastAsian_;
  Limits limits_;
  size_t pieces_ = 0;
  bool complete_ = false;
  // Rows + 1 of each counted piece (0 while unknown), in blocks of kGroup
  // pieces made when first needed; counts that do not fit aside.
  std::vector<std::unique_ptr<uint32_t[]>> counted_;
  std::unordered_map<size_t, uint64_t> largeCounts_;
  // Rows of each group whose pieces are all counted, -1 until then.
  std::vector<long> groups_;
  // Layouts kept (huge pieces, and pieces broken only in part), with the
  // draw count of their last use.
  std::unordered_map<size_t, std::pair<Layout, uint64_t>> layouts_;
  uint64_t uses_ = 0;
  // The use count at the last trim.
  uint64_t trimmedAt_ = 0;
  // Where a piece not kept is broken, and the piece it holds.
  static constexpr size_t kNoPiece = SIZE_MAX;
  Layout scratchLayout_;
  size_t scratchPiece_ = kNoPiece;
  // Broken segments kept, by (piece, segment), most recently used last.
  KeptMap kept_;
  std::list<std::pair<size_t, size_t>> keptUse_;
  size_t keptBytes_ = 0;
  std::string scratch_;
  std::string expanded_;
  std::vector<cells::DisplayRow> rowScratch_;
  std::vector<cells::DisplayRow> lineScratch_;
};

}  // namespace explorer
