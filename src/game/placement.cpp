// Placeholder until ship placement lands: the fleet counts as placed.
#include "game/placement.h"

#include "flow/main_sequence.h"
#include "game/boards.h"

namespace vostrakane::game {

int16_t placeResult = 1;

void placeShips(int player) {
  flow::exitState = 1;
  nextShip[player] = 6;
}

}  // namespace vostrakane::game
