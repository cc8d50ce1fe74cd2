// Writing a picture of the screen, as a snap or a screenshot does: the title screen with
// the pointer over it.
#include "host/common/screen_picture.h"

#include <benchmark/benchmark.h>

#include "floor.h"
#include "platform/screen.h"
#include "program/flow/main_sequence.h"
#include "program/ui/title_screen.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace {

using namespace vostrakane;

VOSTRAKANE_SCREEN_FLOORS();

void BM_WriteScreenPng(benchmark::State& state) {
  testing::Bench bench;
  flow::createSharedTables();
  platform::setScreenMode(platform::EgaMode);
  ui::drawTitleScreen();
  const testing::TempDirectory out;
  machine::RgbFrame frame;
  host::renderScreen(bench.machine(), frame);
  for (auto _ : state) {
    if (!host::writePng(out.path() / "title.png", frame)) state.SkipWithError("cannot write the picture");
  }
}
BENCHMARK(BM_WriteScreenPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
