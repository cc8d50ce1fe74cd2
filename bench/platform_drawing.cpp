// Drawing and rendering costs of the platform on the machine.
#include <benchmark/benchmark.h>

#include "machine/display_adapter.h"
#include "platform/screen.h"
#include "support/test_support.h"

namespace {

using namespace vostrakane::platform;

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

void BM_FillBoxWholeScreen(benchmark::State& state) {
  vostrakane::testing::Bench bench;
  setScreenMode(EgaMode);
  int colour = 1;
  for (auto _ : state) {
    fillBox(0, 0, 639, 349, colour);
    colour ^= 3;
  }
}
BENCHMARK(BM_FillBoxWholeScreen)->Unit(benchmark::kMicrosecond);

void BM_RenderEgaFrame(benchmark::State& state) {
  vostrakane::machine::DisplayAdapter display;
  display.setMode(vostrakane::machine::VideoMode::Ega);
  for (int i = 0; i < 640 * 350; ++i) display.frameBuffer().pixels[i] = static_cast<uint8_t>(i % 16);
  vostrakane::machine::RgbFrame frame;
  for (auto _ : state) {
    display.render(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_RenderEgaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
