// Frames of a 300 x 100 grid: the cost of show() when nothing changed and
// when every cell changed, of painting it, and of a draw's canvas copy.

#include <benchmark/benchmark.h>

#include <string>

#include "terminal/cell_grid.hpp"
#include "terminal/term_desc.hpp"
#include "terminal/tparm.hpp"

namespace {

// Measures terminal::CellGrid in two separate steps: painting text into the cells, and rendering
// the cells into an output buffer for an xterm description. paint() fills the whole grid with a
// pattern that depends on `round`, so repeating a round changes nothing while the next one changes
// every cell. No bytes reach a terminal.
constexpr int kWidth = 300;
constexpr int kHeight = 100;

void paint(terminal::CellGrid& grid, int round) {
  const terminal::Style styles[2] = {{terminal::Color::palette(15), terminal::Color::palette(0), 0},
                                     {terminal::Color::palette(15), terminal::Color::palette(12), 0}};
  std::string line;
  // Going from round 0 to 1 turns the top left cell from "a" in the first style into "b" in the
  // second, so both letter and background differ.
  for (int x = 0; x < kWidth; ++x) line += static_cast<char>('a' + (x + round) % 26);
  for (int y = 0; y < kHeight; ++y) {
    terminal::printText(grid, 0, y, kWidth, line, styles[(y + round) % 2], false);
  }
}

void BM_FrameUnchanged(benchmark::State& state) {
  auto desc = terminal::builtinTermDesc("xterm-256color");
  terminal::RenderTarget target(*desc, true);
  terminal::CellGrid grid(kWidth, kHeight);
  paint(grid, 0);
  terminal::TermOutput out;
  // This first frame, outside the loop, brings the target up to date; without it the first timed
  // render would have the painted cells to send.
  grid.render(target, out);
  for (auto _ : state) {
    out.clear();
    grid.render(target, out);
    benchmark::DoNotOptimize(out.bytes.data());
  }
}
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMicrosecond);

void BM_FrameAllChanged(benchmark::State& state) {
  auto desc = terminal::builtinTermDesc("xterm-256color");
  terminal::RenderTarget target(*desc, true);
  terminal::CellGrid grid(kWidth, kHeight);
  terminal::TermOutput out;
  int round = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // Painting is kept out of the time here; BM_PaintFullGrid measures it by itself.
    state.PauseTiming();
    paint(grid, ++round);
    state.ResumeTiming();
    // Emptied each round so that `bytes` is the size of one frame and not a running sum.
    out.clear();
    grid.render(target, out);
    bytes = out.bytes.size();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrameAllChanged)->Unit(benchmark::kMicrosecond);

// Painting a full grid through the cell rules (what a redraw does before show).
void BM_PaintFullGrid(benchmark::State& state) {
  terminal::CellGrid grid(kWidth, kHeight);
  int round = 0;
  for (auto _ : state) paint(grid, ++round);
}
BENCHMARK(BM_PaintFullGrid)->Unit(benchmark::kMicrosecond);

// What a draw adds to its paint so that it paints holding no lock: the grid
// copied to the canvas, and the painted canvas taken back.
void BM_CanvasCopyAndAdopt(benchmark::State& state) {
  terminal::CellGrid grid(kWidth, kHeight);
  paint(grid, 0);
  terminal::CellGrid canvas;
  for (auto _ : state) {
    canvas = grid;
    grid.adopt(canvas);
    benchmark::DoNotOptimize(&grid);
  }
}
BENCHMARK(BM_CanvasCopyAndAdopt)->Unit(benchmark::kMicrosecond);

}  // namespace
