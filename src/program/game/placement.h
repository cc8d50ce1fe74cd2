#pragma once

#include <cstdint>

namespace vostrakane::game {

extern int16_t placeResult;  // 1 while the current attempt is valid, 2 once rejected

// Lets one player place the fleet; returns with exitState 1 (placed) or 2 (EXIT).
void placeShips(int player);

}  // namespace vostrakane::game
