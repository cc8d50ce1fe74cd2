#pragma once

#include <cstdint>

namespace vostrakane::game {

extern int16_t currentPlayer;  // 1 or 2

// The combat phase to the end of the game; returns with exitState 1 or 2.
void playFiringTurns();

}  // namespace vostrakane::game
