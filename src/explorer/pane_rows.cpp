#include "explorer/pane_rows.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

namespace explorer {

namespace {

// A row cut inside a line that is still being written ends at least this
// many bytes before the bytes written so far: more bytes can then neither
// join its last cluster nor move the row's end.
constexpr size_t kMargin = 16;

// The clock is read after this many bytes of work.
constexpr size_t kClockEvery = 256 * 1024;

// Each write costs this much of the budget besides its bytes, and one that
// gives none (a text looking through a subtree first) as much as a chunk.
constexpr size_t kStepCost = 64;
constexpr size_t kEmptyStepCost = 4096;

// Whether all `n` bytes from `p` are printable ASCII (0x20 to 0x7E), each a
// cluster one cell wide; eight bytes are tested at a time.
bool printableAscii(const char* p, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, p + i, 8);
    // A byte at or above 0x80, below 0x20, or equal to 0x7F.
    const uint64_t below = (x - 0x20 * kOnes) & ~x;
    const uint64_t del = ((x ^ (0x7F * kOnes)) - kOnes) & ~(x ^ (0x7F * kOnes));
    if (((x | below | del) & kHigh) != 0) return false;
  }
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

// Rows of one line (no line feed in it, its "\r" of a "\r\n" dropped).
size_t lineRows(std::string_view line, int width, bool eastAsian, std::vector<cells::DisplayRow>& rows) {
  const size_t w = static_cast<size_t>(width);
  // A cluster takes at most as many cells as it has bytes (an invalid byte
  // two under the East Asian setting), so a line that short is one row.
  if (line.size() <= (eastAsian ? w / 2 : w)) return 1;
  if (printableAscii(line.data(), line.size())) return (line.size() + w - 1) / w;
  size_t total = 0;
  cells::BreakState state;
  while (!state.done) {
    rows.clear();
    cells::breakLinesUntil(line, width, eastAsian, rows, state, 4096);
    total += rows.size();
  }
  return total;
}

}  // namespace

Work::Work(size_t bytes, std::chrono::steady_clock::time_point deadline) : bytes_(bytes), deadline_(deadline) {}

Work Work::unlimited() { return Work(SIZE_MAX, std::chrono::steady_clock::time_point::max()); }

void Work::spend(size_t bytes) {
  bytes_ -= std::min(bytes_, bytes);
  sinceClock_ += bytes;
  if (sinceClock_ >= kClockEvery) {
    sinceClock_ = 0;
    if (std::chrono::steady_clock::now() >= deadline_) bytes_ = 0;
  }
}

size_t countRows(std::string_view text, int width, bool eastAsian, std::vector<cells::DisplayRow>& rows) {
  size_t total = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const void* hit = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const size_t lf =
        hit == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    const size_t end = hit != nullptr && lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
    total += lineRows(text.substr(pos, end - pos), width, eastAsian, rows);
    if (hit == nullptr) break;
    pos = lf + 1;
  }
  return total;
}

PaneRows::PaneRows(std::shared_ptr<const PaneText> text, int width, bool eastAsian, const Limits& limits)
    : text_(std::move(text)), width_(width), eastAsian_(eastAsian), limits_(limits) {
  limits_.segmentBytes = std::max<size_t>(limits_.segmentBytes, 1);
  limits_.chunkBytes = std::max<size_t>(limits_.chunkBytes, 1);
  grew();
}

void PaneRows::grew() {
  pieces_ = std::max(pieces_, text_->pieceCount());
  complete_ = text_->complete();
  const size_t blocks = (pieces_ + kGroup - 1) / kGroup;
  if (counted_.size() < blocks) counted_.resize(blocks);
  groups_.resize(pieces_ / kGroup, -1);
}

void PaneRows::Layout::reset() {
  segments.clear();
  rows = 0;
  done = false;
  endsWithLineFeed = false;
  mark = PieceMark();
  written = false;
  buffer.clear();
  open = Segment();
  marks.clear();
  lastByte = 0;
}

void PaneRows::Layout::dropRoom() {
  std::string().swap(buffer);
  std::vector<std::pair<size_t, PieceMark>>().swap(marks);
}

size_t PaneRows::Layout::cost() const {
  return sizeof(Layout) + 64 + segments.capacity() * sizeof(Segment) + buffer.capacity() +
         marks.capacity() * sizeof(marks[0]);
}

// A count is stored as (rows * 2 + line feed at the end) + 1, 0 meaning
// not counted; one too large for 32 bits stands aside.
std::optional<std::pair<long, bool>> PaneRows::count(size_t piece) const {
  const uint32_t* block = counted_[piece / kGroup].get();
  const uint32_t v = block == nullptr ? 0 : block[piece % kGroup];
  if (v == 0) return std::nullopt;
  const uint64_t code = v == UINT32_MAX ? largeCounts_.at(piece) : v - 1;
  return std::pair<long, bool>{static_cast<long>(code >> 1), (code & 1) != 0};
}

long PaneRows::countedRows(size_t piece) const {
  const auto c = count(piece);
  return c ? c->first : -1;
}

void PaneRows::setCounted(size_t piece, long rows, bool lineFeed) {
  std::unique_ptr<uint32_t[]>& block = counted_[piece / kGroup];
  if (!block) block = std::make_unique<uint32_t[]>(kGroup);
  const uint64_t code = static_cast<uint64_t>(rows) << 1 | (lineFeed ? 1 : 0);
  if (code + 1 >= UINT32_MAX) {
    largeCounts_[piece] = code;
    block[piece % kGroup] = UINT32_MAX;
  } else {
    block[piece % kGroup] = static_cast<uint32_t>(code + 1);
  }
}

// The last slot holds the empty row after a final line feed.
std::optional<long> PaneRows::tailRows() const {
  if (!complete_ || pieces_ == 0) return 0;
  const auto last = count(pieces_ - 1);
  if (!last) return std::nullopt;
  return last->second ? 1 : 0;
}

std::optional<long> PaneRows::rowsOf(size_t slot, Work& work) {
  if (slot >= pieces_) {
    if (!tailRows() && !rowsOf(pieces_ - 1, work)) return std::nullopt;
    return tailRows();
  }
  const long counted = countedRows(slot);
  if (counted >= 0) return counted;
  Layout* layout = layoutWith(slot, LONG_MAX, work);
  if (layout == nullptr) return std::nullopt;
  return layout->rows;
}

std::optional<bool> PaneRows::hasRow(size_t slot, long row, Work& work) {
  if (row < 0) return false;
  if (slot >= pieces_) {
    std::optional<long> tail = rowsOf(slot, work);
    if (!tail) return std::nullopt;
    return row < *tail;
  }
  const long counted = countedRows(slot);
  if (counted >= 0) return row < counted;
  Layout* layout = layoutWith(slot, row + 1, work);
  if (layout == nullptr) return std::nullopt;
  return row < layout->rows;
}

std::optional<long> PaneRows::groupRows(size_t group, Work& work) {
  if (groups_[group] >= 0) return groups_[group];
  long total = 0;
  for (size_t p = group * kGroup; p < (group + 1) * kGroup; ++p) {
    std::optional<long> rows = rowsOf(p, work);
    if (!rows) return std::nullopt;
    total += *rows;
  }
  groups_[group] = total;
  return total;
}

std::optional<long> PaneRows::rowsBefore(size_t slot, Work& work) {
  slot = std::min(slot, slots());
  const size_t pieces = std::min(slot, pieces_);
  long total = 0;
  for (size_t g = 0; g < pieces / kGroup; ++g) {
    std::optional<long> rows = groupRows(g, work);
    if (!rows) return std::nullopt;
    total += *rows;
  }
  for (size_t p = pieces / kGroup * kGroup; p < slot; ++p) {
    std::optional<long> rows = rowsOf(p, work);
    if (!rows) return std::nullopt;
    total += *rows;
  }
  return total;
}

std::optional<long> PaneRows::knownRowsBefore(size_t slot) const {
  slot = std::min(slot, slots());
  const size_t pieces = std::min(slot, pieces_);
  long total = 0;
  for (size_t g = 0; g < pieces / kGroup; ++g) {
    if (groups_[g] < 0) return std::nullopt;
    total += groups_[g];
  }
  for (size_t p = pieces / kGroup * kGroup; p < pieces; ++p) {
    const long rows = countedRows(p);
    if (rows < 0) return std::nullopt;
    total += rows;
  }
  if (slot > pieces_) {
    const std::optional<long> tail = tailRows();
    if (!tail) return std::nullopt;
    total += *tail;
  }
  return total;
}

long PaneRows::rowsBeforeAtLeast(size_t slot) const {
  const size_t pieces = std::min(slot, pieces_);
  long total = 0;
  for (size_t g = 0; g < pieces / kGroup; ++g) {
    if (groups_[g] >= 0) {
      total += groups_[g];
      continue;
    }
    for (size_t p = g * kGroup; p < (g + 1) * kGroup; ++p) total += std::max(countedRows(p), 1L);
  }
  for (size_t p = pieces / kGroup * kGroup; p < pieces; ++p) total += std::max(countedRows(p), 1L);
  // The last piece alone may be empty.
  if (pieces == pieces_ && pieces > 0 && countedRows(pieces - 1) < 0) total -= 1;
  return total;
}

PaneRows::Layout* PaneRows::layoutWith(size_t piece, long rows, Work& work) {
  Layout* layout = nullptr;
  auto found = layouts_.find(piece);
  if (found != layouts_.end()) {
    found->second.second = ++uses_;
    layout = &found->second.first;
  } else {
    // A piece broken whole into one segment is not kept, but the scratch
    // layout still holds it while no other piece has needed it: a draw
    // asks for each of its rows in turn.
    if (scratchPiece_ != piece) {
      scratchLayout_.reset();
      scratchPiece_ = piece;
    }
    layout = &scratchLayout_;
  }
  const bool wasDone = layout->done;
  while (!layout->done && layout->rows < rows) {
    if (!work.left()) break;
    extend(piece, *layout, work);
  }
  // A layout worth keeping is one of many segments, or one that is not
  // done: its work would otherwise be lost.
  if (layout == &scratchLayout_ && (!layout->done || layout->segments.size() > 1)) {
    auto& kept = layouts_[piece];
    kept = {std::move(scratchLayout_), ++uses_};
    scratchPiece_ = kNoPiece;
    layout = &kept.first;
  }
  // A kept layout that is done holds only its segments: the room it wrote
  // in would otherwise stay counted against the limit on kept layouts.
  if (layout != &scratchLayout_ && layout->done && !wasDone) layout->dropRoom();
  if (!layout->done && layout->rows < rows) return nullptr;
  return layout;
}

bool PaneRows::writeStep(size_t piece, PieceMark& mark, std::string& out, Work& work) {
  scratch_.clear();
  const bool ended = text_->write(piece, mark, scratch_, limits_.chunkBytes);
  work.spend(scratch_.empty() ? kEmptyStepCost : scratch_.size() + kStepCost);
  if (scratch_.find('\t') == std::string::npos) {
    out += scratch_;
  } else {
    cells::expandTabs(scratch_, expanded_);
    out += expanded_;
  }
  return ended;
}

void PaneRows::extend(size_t piece, Layout& layout, Work& work) {
  const PieceMark before = layout.mark;
  const size_t at = layout.buffer.size();
  layout.written = writeStep(piece, layout.mark, layout.buffer, work);
  if (layout.buffer.size() > at) {
    layout.marks.emplace_back(at, before);
    // Whether it is a line feed is the same with tabs expanded or not.
    layout.lastByte = layout.buffer.back();
  }
  cutSegments(layout);
  if (layout.done) finish(piece, layout);
}

void PaneRows::cutSegments(Layout& layout) {
  const size_t s = limits_.segmentBytes;
  for (;;) {
    const std::string_view b = layout.buffer;
    if (layout.written) {
      // The rest is the piece's last segment.
      if (!b.empty() || layout.segments.empty()) {
        addSegment(layout, b.size(), static_cast<long>(countRows(b, width_, eastAsian_, rowScratch_)));
      }
      layout.done = true;
      layout.endsWithLineFeed = layout.lastByte == '\n';
      return;
    }
    if (b.size() < s) return;
    const size_t lf = b.find('\n', s - 1);
    if (lf != std::string_view::npos) {
      addSegment(layout, lf + 1,
                 static_cast<long>(countRows(b.substr(0, lf + 1), width_, eastAsian_, rowScratch_)));
      continue;
    }
    // Inside a long line: cut at the end of a row at least `s` bytes in
    // whose end more bytes cannot move.
    const size_t before = b.rfind('\n', s - 1);
    const size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
    if (b.size() - lineStart < 2 * s + kMargin) return;
    const std::string_view line = b.substr(lineStart);
    const size_t settled = line.size() - kMargin;
    cells::BreakState state;
    rowScratch_.clear();
    size_t cut = 0;
    long lineRowsBefore = 0;
    while (cut == 0 && !state.done) {
      const size_t from = rowScratch_.size();
      cells::breakLinesUntil(line, width_, eastAsian_, rowScratch_, state, from + 256);
      for (size_t k = from; k < rowScratch_.size(); ++k) {
        const size_t end = rowScratch_[k].end;
        if (end > settled) {
          state.done = true;
          break;
        }
        if (lineStart + end >= s) {
          cut = lineStart + end;
          lineRowsBefore = static_cast<long>(k + 1);
          break;
        }
      }
    }
    // A row of more than the bytes written (control characters without
    // end): wait for more.
    if (cut == 0) return;
    const long above = static_cast<long>(countRows(b.substr(0, lineStart), width_, eastAsian_, lineScratch_));
    addSegment(layout, cut, above + lineRowsBefore);
  }
}

void PaneRows::addSegment(Layout& layout, size_t cut, long rows) {
  Segment segment = layout.open;
  segment.bytes = cut;
  segment.rowsBefore = layout.rows;
  layout.segments.push_back(segment);
  layout.rows += rows;
  // The next segment is written from the last write that began at or
  // before the cut, passing over that write's bytes before it; without one,
  // from where this segment was, passing over this segment too.
  auto after =
      std::find_if(layout.marks.begin(), layout.marks.end(), [&](const auto& m) { return m.first > cut; });
  if (after == layout.marks.begin()) {
    layout.open.skip += cut;
  } else {
    const auto& last = *std::prev(after);
    layout.open.mark = last.second;
    layout.open.skip = cut - last.first;
  }
  layout.marks.erase(layout.marks.begin(), after);
  for (auto& m : layout.marks) m.first -= cut;
  layout.buffer.erase(0, cut);
}

void PaneRows::finish(size_t piece, const Layout& layout) {
  if (countedRows(piece) < 0) setCounted(piece, layout.rows, layout.endsWithLineFeed);
}

const PaneRows::Kept* PaneRows::keptSegment(size_t piece, size_t index, const Segment& segment, Work& work) {
  const std::pair<size_t, size_t> key{piece, index};
  auto found = kept_.find(key);
  if (found != kept_.end()) {
    keptUse_.splice(keptUse_.end(), keptUse_, found->second.use);
    return &found->second;
  }
  std::string text;
  PieceMark mark = segment.mark;
  bool ended = false;
  while (text.size() < segment.skip + segment.bytes && !ended) ended = writeStep(piece, mark, text, work);
  text = text.substr(std::min(segment.skip, text.size()), segment.bytes);
  Kept kept;
  cells::breakLines(text, width_, eastAsian_, kept.rows);
  // The empty line after a final line feed belongs to what follows.
  if (!text.empty() && text.back() == '\n' && !kept.rows.empty()) kept.rows.pop_back();
  kept.text = std::move(text);
  keptUse_.push_back(key);
  kept.use = std::prev(keptUse_.end());
  keptBytes_ += kept.cost();
  Kept* stored = &(kept_[key] = std::move(kept));
  trimKept(stored);
  return stored;
}

void PaneRows::trimKept(const Kept* keep) {
  while (keptBytes_ > limits_.keptBytes && !keptUse_.empty()) {
    auto found = kept_.find(keptUse_.front());
    if (&found->second == keep) break;
    forgetKept(found);
  }
}

void PaneRows::forgetKept(KeptMap::iterator kept) {
  keptBytes_ -= kept->second.cost();
  keptUse_.erase(kept->second.use);
  kept_.erase(kept);
}

std::optional<std::string_view> PaneRows::rowText(size_t slot, long row, Work& work) {
  if (slot >= pieces_) return std::string_view();
  Layout* layout = layoutWith(slot, row + 1, work);
  if (layout == nullptr) return std::nullopt;
  if (row < 0 || row >= layout->rows) return std::string_view();
  // The segment holding the row: the last whose first row is at or before it.
  auto after = std::upper_bound(layout->segments.begin(), layout->segments.end(), row,
                                [](long r, const Segment& s) { return r < s.rowsBefore; });
  const size_t index = static_cast<size_t>(after - layout->segments.begin()) - 1;
  const Segment segment = layout->segments[index];
  const Kept* kept = keptSegment(slot, index, segment, work);
  const size_t at = static_cast<size_t>(row - segment.rowsBefore);
  if (at >= kept->rows.size()) return std::string_view();
  const cells::DisplayRow& r = kept->rows[at];
  return std::string_view(kept->text).substr(r.begin, r.end - r.begin);
}

void PaneRows::dropKept() {
  kept_.clear();
  keptUse_.clear();
  keptBytes_ = 0;
}

void PaneRows::trim() {
  const uint64_t since = trimmedAt_;
  trimmedAt_ = uses_;
  size_t total = 0;
  for (const auto& [piece, entry] : layouts_) total += entry.first.cost();
  if (total <= limits_.layoutBytes) return;
  // Layouts used since the last trim stay: one being broken over several
  // draws must not lose what it has.
  std::vector<std::pair<uint64_t, size_t>> byUse;
  for (const auto& [piece, entry] : layouts_) {
    if (entry.second <= since) byUse.emplace_back(entry.second, piece);
  }
  std::sort(byUse.begin(), byUse.end());
  for (const auto& [use, piece] : byUse) {
    if (total <= limits_.layoutBytes) break;
    auto found = layouts_.find(piece);
    total -= found->second.first.cost();
    // Its broken segments go with it: their numbers refer to it.
    for (size_t k = 0; k < found->second.first.segments.size(); ++k) {
      auto kept = kept_.find({piece, k});
      if (kept != kept_.end()) forgetKept(kept);
    }
    layouts_.erase(found);
  }
  trimKept(nullptr);
}

}  // namespace explorer
