// The cost of stencil lettering, which reads every word of every glyph from the font file
// as it draws: one text, a banner, the whole title screen and one move of a menu cursor.
#include <benchmark/benchmark.h>

#include "floor.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/sound/sound_settings.h"
#include "program/ui/menus.h"
#include "program/ui/stencil_font.h"
#include "program/ui/title_screen.h"
#include "support/headless_runs.h"

namespace {

using namespace vostrakane;
using namespace vostrakane::platform;

VOSTRAKANE_SCREEN_FLOORS();

void BM_StencilText(benchmark::State& state) {
  testing::Bench bench;
  setScreenMode(EgaMode);
  ui::openStencilFont("stencil.qbf", 200);
  for (auto _ : state) ui::drawStencilText("Player 1... Set up your ships.", 50, 100, 4, 200);
  closeFile(200);
}
BENCHMARK(BM_StencilText)->Unit(benchmark::kMicrosecond);

void BM_Banner(benchmark::State& state) {
  testing::Bench bench;
  setScreenMode(EgaMode);
  for (auto _ : state) ui::showBanner("Player 1... Set up your ships.");
}
BENCHMARK(BM_Banner)->Unit(benchmark::kMicrosecond);

void BM_TitleScreen(benchmark::State& state) {
  testing::Bench bench;
  flow::createSharedTables();
  setScreenMode(EgaMode);
  for (auto _ : state) ui::drawTitleScreen();
}
BENCHMARK(BM_TitleScreen)->Unit(benchmark::kMicrosecond);

void BM_MenuCursorMove(benchmark::State& state) {
  testing::Bench bench;
  flow::createSharedTables();
  sound::soundOn = 0;
  setScreenMode(EgaMode);
  ui::drawTitleScreen();
  for (auto _ : state) ui::menuDown();
}
BENCHMARK(BM_MenuCursorMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
