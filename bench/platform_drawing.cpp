// Drawing and rendering costs of the platform on the machine, beside the floor of
// writing and copying one screen's bytes.
#include <benchmark/benchmark.h>

#include "floor.h"
#include "machine/display_adapter.h"
#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/game/boards.h"
#include "support/headless_runs.h"

namespace {

using namespace vostrakane::platform;
using vostrakane::bench::opaque;

VOSTRAKANE_SCREEN_FLOORS();

void BM_FloodFillWholeScreen(benchmark::State& state) {
  vostrakane::testing::Bench bench;
  setScreenMode(EgaMode);
  int colour = 1;
  for (auto _ : state) {
    // Paint equal to border: the title screen's and the banners' fill.
    floodFill(1, 1, colour, colour);
    colour = colour == 1 ? 13 : 1;
  }
}
BENCHMARK(BM_FloodFillWholeScreen)->Unit(benchmark::kMicrosecond);

void BM_FloodFillWholeScreenOtherBorder(benchmark::State& state) {
  vostrakane::testing::Bench bench;
  setScreenMode(EgaMode);
  int colour = 1;
  for (auto _ : state) {
    floodFill(1, 1, colour, 15);
    colour = colour == 1 ? 13 : 1;
  }
}
BENCHMARK(BM_FloodFillWholeScreenOtherBorder)->Unit(benchmark::kMicrosecond);

// A box from x = range(0) to x = range(1) down the whole screen: whole rows, then rows
// of 600 of the 640 pixels.
void BM_FillBox(benchmark::State& state) {
  vostrakane::testing::Bench bench;
  setScreenMode(EgaMode);
  const auto left = static_cast<int>(state.range(0));
  const auto right = static_cast<int>(state.range(1));
  int colour = 1;
  auto* const fill = opaque(&fillBox);
  for (auto _ : state) {
    fill(left, 0, right, 349, colour);
    colour ^= 3;
  }
}
BENCHMARK(BM_FillBox)->Args({0, 639})->Args({20, 619})->Unit(benchmark::kMicrosecond);

// The board screen's 22 by 22 passes of two solid lines each.
void BM_BoardGridLines(benchmark::State& state) {
  vostrakane::testing::Bench bench;
  setScreenMode(EgaMode);
  auto* const line = opaque(static_cast<void (*)(int, int, int, int, int, uint16_t)>(&drawLine));
  for (auto _ : state) {
    for (int x = 5; x <= 635; x += 30) {
      for (int y = 10; y <= 346; y += 16) {
        line(x, 10, x, y, 15, 0xFFFF);
        line(10, y, x, y, 15, 0xFFFF);
      }
    }
  }
}
BENCHMARK(BM_BoardGridLines)->Unit(benchmark::kMicrosecond);

// The whole board screen as the game draws it: grid, bands, header lettering, cells,
// the EXIT box and its stencil word.
void BM_BoardScreen(benchmark::State& state) {
  vostrakane::testing::Bench bench;
  vostrakane::flow::createSharedTables();
  setScreenMode(EgaMode);
  auto* const draw = opaque(&vostrakane::game::drawBoardScreen);
  for (auto _ : state) draw(1);
}
BENCHMARK(BM_BoardScreen)->Unit(benchmark::kMicrosecond);

void BM_RenderEgaFrame(benchmark::State& state) {
  vostrakane::machine::DisplayAdapter display;
  display.setMode(vostrakane::machine::VideoMode::Ega);
  {
    const auto drawn = display.draw();
    for (int i = 0; i < 640 * 350; ++i) drawn.frame().pixels[i] = static_cast<uint8_t>(i % 16);
  }
  vostrakane::machine::RgbFrame frame;
  for (auto _ : state) {
    display.render(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_RenderEgaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
