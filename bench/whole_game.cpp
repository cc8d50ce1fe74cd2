// A whole scripted game on the headless host: both set-ups and every shot up to the
// winner banner. The figure to watch is the CPU time of one game.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "floor.h"
#include "program/flow/main_sequence.h"
#include "program/sound/sound_settings.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "whole_game_script.h"

namespace {

using namespace vostrakane;

VOSTRAKANE_SCREEN_FLOORS();

void BM_WholeGame(benchmark::State& state) {
  const testing::TempDirectory directory(true);
  // A game folder as a player has it: unchanged for long. One made a moment ago is listed
  // again at every open, since a listing taken within a file system's time step of the
  // folder's last change is not trusted.
  for (const auto& folder : {directory.path(), directory.path() / "sndlab"}) testing::ageFolder(folder);
  const std::string script = bench::wholeGameScript();
  host::headless::RunOptions options;
  options.dataDirectory = directory.path();
  options.program = [] {
    sound::soundOn = 1;
    sound::effectsDevice = 2;
    testing::gamescript::playGame();
  };
  int16_t sunk = 0;
  for (auto _ : state) {
    const host::headless::RunResult result = testing::runScript(script, options);
    if (result.failed() || result.endText != "program ended") {
      state.SkipWithError(("the game did not run to its end: " + result.endText).c_str());
      break;
    }
    sunk = game::shipsSunk[1];
    benchmark::DoNotOptimize(result.events.size());
  }
  state.counters["ships_sunk_by_player_1"] = sunk;
}
BENCHMARK(BM_WholeGame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
