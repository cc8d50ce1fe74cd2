#pragma once
// The whole scripted game of the benchmarks: both set-ups and every shot up to the winner
// banner.
#include <string>
#include <vector>

#include "program/game/game_script.h"

namespace vostrakane::bench {

// Player 1 sinks player 2's fleet in 17 shots while player 2 misses 16 times; player 2
// still takes the last turn of the cycle, then the winner banner waits for its key
// (`ending`, Enter by default).
inline std::string wholeGameScript(const std::string& ending = "key Enter\n") {
  using namespace vostrakane::testing::gamescript;
  std::vector<Cell> water = waterCells(mixedFleet());
  water.resize(16);
  return placeFleet(1, mixedFleet()) + placeFleet(2, edgeFleet()) + firingScript(fleetCells(edgeFleet()), water) +
         ending;
}

}  // namespace vostrakane::bench
